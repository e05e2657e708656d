// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/statisticspanel.h"

#include "plot/glwidget.h"
#include "plot/recordingview.h"
#include "plot/timecursors.h"
#include "recording/statistics.h"
#include "recording/swapfile.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {
// The text box grows to at most this many lines of the fixed-width font; longer statistics scroll
// inside it.
constexpr int kVisibleLines = 7;
}

StatisticsPanel::StatisticsPanel(GLWidget* tab, RecordingView* view, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_view(view)
    , m_text(new QPlainTextEdit(this))
    , m_copy(new QToolButton(this))
{
    setObjectName(QStringLiteral("statisticsPanel"));
    m_text->setObjectName(QStringLiteral("statisticsText"));
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Line spacing times kVisibleLines plus 12 pixels; with a 15-pixel line spacing the box is
    // capped at 117 pixels high.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * kVisibleLines + 12);
    m_copy->setObjectName(QStringLiteral("copyStatistics"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_copy, 0, Qt::AlignTop);

    // A single-shot timer with zero interval fires once the event loop is free; calling start()
    // again while it is pending only restarts it, so a burst of scheduleUpdate calls ends in one
    // update.
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    connect(&m_updateTimer, &QTimer::timeout, this, &StatisticsPanel::update);
    // A build finishing or a run's summary growing both recompute the text.
    connect(view, &RecordingView::summaryChanged, this, &StatisticsPanel::scheduleUpdate);
    // Copies whatever the box shows now, so the heading, a progress message or an error message is
    // copied as well.
    connect(m_copy, &QToolButton::clicked, this, [this] { QApplication::clipboard()->setText(text()); });
    retranslate();
}

void StatisticsPanel::retranslate()
{
    m_copy->setText(tr("Copy"));
    m_copy->setToolTip(tr("Copy the statistics as text"));
    // The text itself is built with tr(), so it must be rebuilt in the new language too.
    scheduleUpdate(); // the channel names and words of the text too
}

void StatisticsPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

QString StatisticsPanel::text() const
{
    return m_text->toPlainText();
}

void StatisticsPanel::scheduleUpdate()
{
    // A hidden panel starts no computation and keeps its last text.
    if (isVisible())
        m_updateTimer.start();
}

void StatisticsPanel::update()
{
    // Without its summary a span's statistics would read the whole file
    // here; the summary is moments away.
    if (!m_view->summaryReady()) {
        // buildPercent() is -1 when no build runs, which leaves the box empty instead of showing a
        // progress message.
        m_text->setPlainText(m_view->buildPercent() >= 0 ? tr("Summarising the recording…") : QString());
        return;
    }
    const TimeCursors* cursors = m_tab->cursors();
    // cursors() may be null; without shown cursors the span is 0 to the summary's last time.
    const bool selection = cursors && cursors->isShown();
    // Cursors may be in either order: A at 5.0 and B at 2.0 give the span 2.0 to 5.0.
    const double from = selection ? std::min(cursors->position(0), cursors->position(1)) : 0;
    const double to = selection ? std::max(cursors->position(0), cursors->position(1)) : m_view->summary().lastTime();
    SpanStatistics statistics;
    QString error;
    // On failure the error text takes the place of the statistics.
    if (!spanStatistics(*m_tab->swapFile(), m_view->summary(), from, to, &statistics, &error)) {
        m_text->setPlainText(error);
        return;
    }
    const QString heading = selection ? tr("Selection from cursor A to cursor B") : tr("Whole recording");
    m_text->setPlainText(heading + QLatin1Char('\n') + statistics.toText());
}
