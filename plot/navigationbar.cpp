// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/navigationbar.h"

#include "plot/glwidget.h"
#include "plot/overviewstrip.h"
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/recordingview.h"
#include "plot/statisticspanel.h"
#include "plot/timecursors.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "recording/swapfile.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {
// The scroll bar counts milliseconds: a day is 86.4 million, well inside int.
constexpr double kUnitsPerSecond = 1000;

// Seconds to scroll-bar milliseconds, clamped to 0..2e9 so negative times become 0 and huge ones
// still fit in int; for example, 2.5 s gives 2500.
int toUnits(double seconds)
{
    return int(std::lround(std::clamp(seconds * kUnitsPerSecond, 0.0, 2e9)));
}
} // namespace

NavigationBar::NavigationBar(GLWidget* tab, RecordingView* view, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_view(view)
    , m_scrollBar(new QScrollBar(Qt::Horizontal, this))
    , m_goTo(new QLineEdit(this))
    , m_fitAll(new QToolButton(this))
    , m_notLive(new QLabel(this))
    , m_backToLive(new QToolButton(this))
    , m_cursorsButton(new QToolButton(this))
    , m_cursorReadout(new QLabel(this))
    , m_statisticsButton(new QToolButton(this))
    , m_statistics(new StatisticsPanel(tab, view, this))
{
    setObjectName(QStringLiteral("navigationBar"));
    m_scrollBar->setObjectName(QStringLiteral("timeScrollBar"));
    m_goTo->setObjectName(QStringLiteral("goToTime"));
    m_goTo->setClearButtonEnabled(true);
    m_goTo->setMaximumWidth(160);
    m_fitAll->setObjectName(QStringLiteral("fitAll"));
    m_notLive->setObjectName(QStringLiteral("notLive"));
    m_backToLive->setObjectName(QStringLiteral("backToLive"));

    m_cursorsButton->setObjectName(QStringLiteral("cursorsButton"));
    m_cursorsButton->setCheckable(true);
    m_statisticsButton->setObjectName(QStringLiteral("statisticsButton"));
    m_statisticsButton->setCheckable(true);
    // Sets every text and tool tip; changeEvent calls it again on a language change.
    retranslate();
    // The panel appears only when the Statistics button is checked, and the read-out only while
    // the cursors are shown (see showCursors).
    m_statistics->hide();
    m_cursorReadout->setObjectName(QStringLiteral("cursorReadout"));
    m_cursorReadout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_cursorReadout->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_notLive);
    row->addWidget(m_backToLive);
    row->addWidget(m_scrollBar, 1);
    row->addWidget(m_goTo);
    row->addWidget(m_fitAll);
    row->addWidget(m_cursorsButton);
    row->addWidget(m_statisticsButton);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new OverviewStrip(tab, view, this));
    column->addLayout(row);
    column->addWidget(m_cursorReadout);
    column->addWidget(m_statistics);

    // Any change of the view moves the scroll bar to match; syncScrollBar blocks its signals, so
    // this never loops back through scrollTo.
    connect(view, &RecordingView::viewChanged, this, &NavigationBar::syncScrollBar);
    connect(view, &RecordingView::liveChanged, this, &NavigationBar::showLiveState);
    connect(m_backToLive, &QToolButton::clicked, this, [this] {
        m_view->toEnd();
        m_tab->plotter()->replot(QCustomPlot::rpQueuedReplot);
    });
    // Sets the "Not live" label and button for the current state before any liveChanged arrives.
    showLiveState();
    connect(m_scrollBar, &QScrollBar::valueChanged, this, &NavigationBar::scrollTo);
    connect(m_goTo, &QLineEdit::returnPressed, this, &NavigationBar::goToTyped);
    // Typing again clears the red text that goToTyped sets for an entry it cannot parse.
    connect(m_goTo, &QLineEdit::textEdited, this, [this] { m_goTo->setStyleSheet(QString()); });
    connect(m_fitAll, &QToolButton::clicked, this, [this] {
        m_view->fitAll();
        m_tab->plotter()->replot(QCustomPlot::rpQueuedReplot);
    });
    TimeCursors* cursors = tab->cursors();
    // Button and cursors stay in step both ways: toggling shows or hides the cursors, and
    // shownChanged sets the button back under a signal blocker.
    connect(m_cursorsButton, &QToolButton::toggled, cursors, &TimeCursors::setShown);
    connect(cursors, &TimeCursors::shownChanged, this, &NavigationBar::showCursors);
    connect(cursors, &TimeCursors::moved, this, &NavigationBar::updateCursorReadout);
    connect(cursors, &TimeCursors::moved, m_statistics, &StatisticsPanel::scheduleUpdate);
    // A run's statistics grow with it.
    connect(view, &RecordingView::viewChanged, m_statistics, [this] {
        // A finished recording's statistics change only when the cursors move or the panel is
        // shown.
        if (m_tab->isRunning())
            m_statistics->scheduleUpdate();
    });
    connect(m_statisticsButton, &QToolButton::toggled, this, [this](bool shown) {
        m_statistics->setVisible(shown);
        m_statistics->scheduleUpdate();
    });
    // Puts the scroll bar on the plot's current time range before any viewChanged.
    syncScrollBar();
}

void NavigationBar::retranslate()
{
    m_goTo->setPlaceholderText(tr("Go to time…"));
    m_goTo->setToolTip(tr("Seconds, or hours:minutes:seconds; Enter centres the view there"));
    m_fitAll->setText(tr("Fit all"));
    m_fitAll->setToolTip(tr("Show the whole recording"));
    m_notLive->setText(tr("Not live"));
    m_notLive->setToolTip(tr("The recording goes on; the view stays where you put it"));
    m_backToLive->setText(tr("Back to live"));
    m_backToLive->setToolTip(tr("Follow the newest samples again (End)"));
    m_cursorsButton->setText(tr("Cursors"));
    m_cursorsButton->setToolTip(tr("Two time cursors to drag on the plot, with the values at each and their "
                                   "differences. Control and drag on the plot selects a span."));
    m_statisticsButton->setText(tr("Statistics"));
    m_statisticsButton->setToolTip(tr("Minimum, maximum, mean, charge and energy of the span between the cursors, "
                                      "or of the whole recording"));
}

void NavigationBar::changeEvent(QEvent* event)
{
    // The cursor read-out and the statistics hold translated words, so they are rebuilt as well as
    // the labels.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        updateCursorReadout();
        m_statistics->scheduleUpdate();
    }
    QWidget::changeEvent(event);
}

bool NavigationBar::parseTime(const QString& text, double* seconds)
{
    // Optional hours and minutes, then seconds with a point or comma decimal and an optional "s".
    // For example, "1:02:03.5" gives 3723.5 and "2:30" gives 150, since a missing group reads as
    // 0.
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(?:(?:(\d+):)?(\d+):)?(\d+(?:[.,]\d*)?)\s*(?:s)?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    QString secondsText = match.captured(3);
    secondsText.replace(QLatin1Char(','), QLatin1Char('.'));
    const double hours = match.captured(1).toDouble();
    const double minutes = match.captured(2).toDouble();
    *seconds = hours * 3600 + minutes * 60 + secondsText.toDouble();
    // False for a total that is not finite, so goTo never receives one.
    return std::isfinite(*seconds);
}

void NavigationBar::syncScrollBar()
{
    const PlotAxis* time = m_tab->plotter()->timeAxis();
    const QCPRange range = time->range();
    // Taking the later of the data's end and the shown upper edge lets the bar cover a view
    // scrolled past the newest sample.
    const double end = std::max(m_view->end(), range.upper);
    const QSignalBlocker blocker(m_scrollBar);
    // The maximum is the end less one page, so the handle's value is the left edge. For example,
    // end 60 s and span 10 s give range 0..50000, page 10000 and single step 1000.
    m_scrollBar->setRange(0, toUnits(std::max(0.0, end - range.size())));
    // At least 1, as a zero span would give a zero page step.
    m_scrollBar->setPageStep(std::max(1, toUnits(range.size())));
    m_scrollBar->setSingleStep(std::max(1, toUnits(range.size() / 10)));
    m_scrollBar->setValue(toUnits(range.lower));
}

void NavigationBar::showLiveState()
{
    // "Not live" applies only during a run whose view has left the newest samples; after the run
    // both stay hidden.
    const bool lookingBack = m_tab->isRunning() && !m_view->isLive();
    m_notLive->setVisible(lookingBack);
    m_backToLive->setVisible(lookingBack);
}

void NavigationBar::scrollTo(int ms)
{
    // Keeps the shown span and puts its left edge at the bar's value in seconds.
    const double span = m_tab->plotter()->timeAxis()->range().size();
    m_view->show(ms / kUnitsPerSecond, span);
    m_tab->plotter()->replot(QCustomPlot::rpQueuedReplot);
}

void NavigationBar::goToTyped()
{
    double t = 0;
    // Unparsable text turns red and the view stays where it is.
    if (!parseTime(m_goTo->text(), &t)) {
        m_goTo->setStyleSheet(QStringLiteral("QLineEdit { color: #c00000; }"));
        return;
    }
    m_view->goTo(t);
    m_tab->plotter()->replot(QCustomPlot::rpQueuedReplot);
    // Focus goes back to the plot so its navigation keys work at once.
    m_tab->plotter()->setFocus();
}

void NavigationBar::showCursors(bool shown)
{
    // Blocked so setChecked does not emit toggled and call setShown again.
    const QSignalBlocker blocker(m_cursorsButton);
    m_cursorsButton->setChecked(shown);
    m_cursorReadout->setVisible(shown);
    m_statistics->scheduleUpdate();
}

// A table: the times at A and B and Δt, then per channel the values and Δ,
// each row in its trace's colour.
void NavigationBar::updateCursorReadout()
{
    TimeCursors* cursors = m_tab->cursors();
    // The read-out is built only while the cursors are shown.
    if (!cursors || !cursors->isShown())
        return;
    double times[TimeCursors::kCount] = {0, 0};
    QList<double> values[TimeCursors::kCount];
    for (int i = 0; i < TimeCursors::kCount; ++i) {
        // Without a record at a cursor, the time shown is the cursor's own and its value list
        // stays empty. The loop below then adds no channel rows.
        if (!m_tab->recordAt(cursors->position(i), &times[i], &values[i]))
            times[i] = cursors->position(i);
    }
    const auto cell = [](const QString& text) { return QStringLiteral("<td align=right>&nbsp;%1&nbsp;</td>").arg(text); };
    QString html = QStringLiteral("<table cellspacing=0><tr><td></td>") + cell(QStringLiteral("<b>A</b>"))
                   + cell(QStringLiteral("<b>B</b>")) + cell(QStringLiteral("<b>B − A</b>")) + QStringLiteral("</tr>");
    html += QStringLiteral("<tr><td>%1</td>").arg(tr("Time")) + cell(Helpers::timeToString(times[0], true, 3))
            + cell(Helpers::timeToString(times[1], true, 3)) + cell(Helpers::timeToString(times[1] - times[0], true, 3))
            + QStringLiteral("</tr>");
    const QList<int>& order = m_tab->swapFile()->channelOrder();
    const bool dark = Settings().darkColor();
    // Bounded by the channel order and both value lists, so rows appear only for channels with a
    // value at each cursor.
    for (int k = 0; k < order.size() && k < values[0].size() && k < values[1].size(); ++k) {
        const ChannelInfo info = m_tab->channelInfo(order[k]);
        // One digit more than the channel's precision.
        const int digits = info.precision() + 1;
        const auto number = [&](double v) { return QString::number(v, 'f', digits) + info.unit(); };
        // The name is HTML-escaped because the label shows rich text.
        html += QStringLiteral("<tr style=\"color:%1\"><td>#%2 %3</td>")
                    .arg(m_tab->getColor(order[k], dark).name())
                    .arg(order[k])
                    .arg(info.name().toHtmlEscaped())
                + cell(number(values[0][k])) + cell(number(values[1][k])) + cell(number(values[1][k] - values[0][k]))
                + QStringLiteral("</tr>");
    }
    m_cursorReadout->setText(html + QStringLiteral("</table>"));
}
