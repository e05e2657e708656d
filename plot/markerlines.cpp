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
    connect(recording, &Recording::markersChanged, this, &MarkerLines::refresh);
    refresh();
}

void MarkerLines::refresh()
{
    // A plot that cleared its items took these along.
    for (const auto& line : std::as_const(m_lines)) {
        if (line)
            m_plot->removeItem(line);
    }
    for (const auto& label : std::as_const(m_labels)) {
        if (label)
            m_plot->removeItem(label);
    }
    m_lines.clear();
    m_labels.clear();
    const MarkerList& markers = m_recording->markers();
    QCPAxis* time = m_plot->timeAxis();
    const QPen pen(colour(), 1, Qt::SolidLine);
    for (int i = 0; i < std::min(markers.count(), kMaxDrawn); ++i) {
        const Marker& marker = markers.at(i);
        auto* line = new QCPItemStraightLine(m_plot);
        line->setObjectName(QStringLiteral("marker%1").arg(i + 1));
        line->setSelectable(false);
        line->setPen(pen);
        // The hidden left axis spans 0..1, as for the cursor lines.
        for (QCPItemPosition* end : {line->point1, line->point2})
            end->setAxes(time, m_plot->yAxis);
        line->point1->setCoords(marker.time, 0);
        line->point2->setCoords(marker.time, 1);
        auto* label = new QCPItemText(m_plot);
        label->setSelectable(false);
        label->setClipToAxisRect(true);
        label->setText(QStringLiteral("%1 %2").arg(i + 1).arg(marker.text));
        label->setColor(colour());
        label->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
        label->setPadding(QMargins(3, 1, 3, 1));
        label->position->setTypeX(QCPItemPosition::ptPlotCoords);
        label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        label->position->setAxes(time, m_plot->yAxis);
        label->position->setAxisRect(m_plot->axisRect());
        label->position->setCoords(marker.time, 0.1 + kLabelStep * (i % kLabelRows));
        m_lines << line;
        m_labels << label;
    }
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}
