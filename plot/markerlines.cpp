// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/markerlines.h"

#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "recording/recording.h"

#include <algorithm>

namespace {
// Labels of markers close together step down so they do not cover each other.
constexpr int kLabelRows = 4;
constexpr double kLabelStep = 0.05;
} // namespace

MarkerLines::MarkerLines(PowerPlot* plot, Recording* recording)
    : QObject(plot)
    , m_plot(plot)
    , m_recording(recording)
{
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &MarkerLines::refresh);
    connect(recording, &Recording::markersChanged, this, [this] {
        if (!m_refresh.isActive())
            m_refresh.start();
    });
    refresh();
}

// The items stay and are moved: a new marker costs one line, not all of them.
void MarkerLines::refresh()
{
    const int count = std::min(m_recording->markers().count(), kMaxDrawn);
    // A plot that cleared its items took these along.
    for (int i = int(m_lines.size()) - 1; i >= 0; --i) {
        if (i >= count || !m_lines[i] || !m_labels[i]) {
            if (m_lines[i])
                m_plot->removeItem(m_lines[i]);
            if (m_labels[i])
                m_plot->removeItem(m_labels[i]);
            m_lines.removeAt(i);
            m_labels.removeAt(i);
        }
    }
    while (m_lines.size() < count) {
        auto* line = new QCPItemStraightLine(m_plot);
        line->setSelectable(false);
        line->setPen(QPen(colour(), 1, Qt::SolidLine));
        auto* label = new QCPItemText(m_plot);
        label->setSelectable(false);
        label->setClipToAxisRect(true);
        label->setColor(colour());
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setPadding(QMargins(3, 1, 3, 1));
        m_lines << line;
        m_labels << label;
    }
    for (int i = 0; i < count; ++i)
        place(i);
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void MarkerLines::place(int i)
{
    const Marker& marker = m_recording->markers().at(i);
    QCPAxis* time = m_plot->timeAxis();
    QCPItemStraightLine* line = m_lines[i];
    line->setObjectName(QStringLiteral("marker%1").arg(i + 1));
    // The hidden left axis spans 0..1, as for the cursor lines.
    for (QCPItemPosition* end : {line->point1, line->point2})
        end->setAxes(time, m_plot->yAxis);
    line->point1->setCoords(marker.time, 0);
    line->point2->setCoords(marker.time, 1);
    QCPItemText* label = m_labels[i];
    label->setText(QStringLiteral("%1 %2").arg(i + 1).arg(marker.text));
    label->position->setTypeX(QCPItemPosition::ptPlotCoords);
    label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
    label->position->setAxes(time, m_plot->yAxis);
    label->position->setAxisRect(m_plot->axisRect());
    label->position->setCoords(marker.time, 0.1 + kLabelStep * (i % kLabelRows));
}
