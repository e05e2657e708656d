// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/helpers.h"
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/timeticks.h"
#include "support/warnings.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Reads a printed time back: "12.5s", "1:02:03", "1:02:03.25", "2d 01:02:03".
bool parseTime(const QString& text, double* t)
{
    // A bare seconds value ends in "s" and may carry a fraction, so "12.5s" reads as 12.5.
    static const QRegularExpression seconds(QStringLiteral("^(\\d+(?:\\.\\d+)?)s$"));
    // Group 1 is an optional day count written as "Nd ". Groups 2 and 3 are the first two clock
    // fields. Group 4 is an optional third field that may carry a fraction. What groups 2 and 3
    // mean depends on whether group 4 matched.
    static const QRegularExpression clock(QStringLiteral("^(?:(\\d+)d )?(\\d+):(\\d\\d)(?::(\\d\\d(?:\\.\\d+)?))?$"));
    if (const auto m = seconds.match(text); m.hasMatch()) {
        *t = m.captured(1).toDouble();
        return true;
    }
    if (const auto m = clock.match(text); m.hasMatch()) {
        const double days = m.captured(1).isEmpty() ? 0 : m.captured(1).toDouble();
        // With only two fields the text is minutes and seconds, so "1:05" reads as 65.
        if (m.captured(4).isEmpty()) // m:ss
            *t = m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
        else
            *t = days * 86400 + m.captured(2).toDouble() * 3600 + m.captured(3).toDouble() * 60
                 + m.captured(4).toDouble();
        return true;
    }
    return false;
}

// Reads an offset back: "+20ms", "+1.5s", "+2:46:40".
bool parseOffset(const QString& text, double* d)
{
    static const QRegularExpression ms(QStringLiteral("^\\+(\\d+(?:\\.\\d+)?)ms$"));
    // Anything not starting with '+' is rejected before either pattern is tried, and *d is left
    // untouched.
    if (!text.startsWith(QLatin1Char('+')))
        return false;
    // The millisecond form is tried first, so "+20ms" reads as 0.02.
    if (const auto m = ms.match(text); m.hasMatch()) {
        *d = m.captured(1).toDouble() / 1000;
        return true;
    }
    // Any other offset is read as a time after the '+'. "+1.5s" gives 1.5 and "+2:46:40" gives 2 ×
    // 3600 + 46 × 60 + 40 = 10000.
    return parseTime(text.mid(1), d);
}

} // namespace

class TestTimeLabels : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    // labelsReadAsTheirTicks sets the global Helpers::timeFormat on every row, so it is put back
    // to 1 here and later tests don't inherit format 2.
    void cleanup() { Helpers::timeFormat = 1; }

    // Over spans from 10 ms to 30 days at offsets round and not, in both
    // time formats and at two plot widths: every printed time is its
    // tick's time, every offset added to the printed time before it is its
    // tick's time, and no two labels touch.
    void labelsReadAsTheirTicks_data()
    {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("span");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        // The four nested loops below give 2 formats × 2 widths × 15 spans × 6 offsets, which is
        // 360 rows.
        const double spans[] = {0.01, 0.037, 0.25, 1, 7.3, 10, 45, 124, 600, 3600, 7200, 36000, 86400, 7 * 86400.0,
                                30 * 86400.0};
        const double offsets[] = {0, 0.0037, 3719.76, 7076, 123456.789, 1000000.3};
        for (int format : {1, 2}) {
            for (int width : {900, 520}) {
                for (double span : spans) {
                    for (double lower : offsets) {
                        QTest::addRow("%g+%g format %d width %d", lower, span, format, width)
                            << lower << span << format << width;
                    }
                }
            }
        }
    }
    void labelsReadAsTheirTicks()
    {
        QFETCH(double, lower);
        QFETCH(double, span);
        QFETCH(int, format);
        QFETCH(int, width);
        Helpers::timeFormat = format;
        PowerPlot plot;
        PlotAxis* time = plot.timeAxis();
        // The widest row, 1000000.3 plus 30 days (about 3.59e6 s), must fit under this ceiling, or
        // the range set below would not be the one the test checks.
        time->setRangeMax(1e9);
        // Whenever the axis emits axisUnitChanged, its tick values and label list are passed by
        // reference to TimeTicks::applyTimeTicks, which fills in the text that is later drawn.
        QObject::connect(time, &PlotAxis::axisUnitChanged, time,
                         [time](QCPAxis*, int, QList<double>& ticks, QList<QString>& labels) {
                             TimeTicks::applyTimeTicks(time, ticks, labels);
                         });
        // With two label rows, the checks below treat row 2 as printed absolute times and row 1 as
        // "+" offsets.
        time->setTwoRowLabels(true);
        plot.resize(width, 400);
        time->setRange(lower, lower + span);
        // Rendering once lays out the plot and paints the axis, so tickVector and drawnLabels
        // reflect this width and range.
        plot.toPixmap(width, 400); // lays out and draws

        const QVector<double> ticks = time->tickVector();
        const QVector<PlotAxis::DrawnLabel>& drawn = time->drawnLabels();
        QVERIFY(!ticks.isEmpty());
        int offsets = 0;
        int times = 0;
        for (const PlotAxis::DrawnLabel& label : drawn) {
            QVERIFY(label.tick >= 0 && label.tick < ticks.size());
            const double tick = ticks[label.tick];
            // The tolerance grows with the tick value. At tick 1e6 it is about 1e-3 s; at tick 0.5
            // it is 2e-9 s.
            const double tolerance = 1e-9 * std::max(1.0, tick) + 1e-9;
            if (label.row == 2) {
                double t = -1;
                QVERIFY2(parseTime(label.text, &t), qPrintable(label.text));
                QVERIFY2(std::abs(t - tick) <= tolerance, qPrintable(QStringLiteral("%1 at %2").arg(label.text).arg(tick, 0, 'f', 6)));
                ++times;
            } else if (label.row == 1) {
                // The printed time the offset counts from: the last one to its left.
                const PlotAxis::DrawnLabel* reference = nullptr;
                // The reference is the row-2 label with the largest tick index below this label's
                // index, so an offset always counts from the nearest printed time to its left.
                for (const PlotAxis::DrawnLabel& other : drawn) {
                    if (other.row == 2 && other.tick < label.tick && (!reference || other.tick > reference->tick))
                        reference = &other;
                }
                QVERIFY2(reference, qPrintable(label.text));
                double base = 0;
                double d = 0;
                QVERIFY(parseTime(reference->text, &base));
                QVERIFY2(parseOffset(label.text, &d), qPrintable(label.text));
                // For example, a reference of "1:02:03" with "+20ms" must land on tick 3723.02.
                QVERIFY2(std::abs(base + d - tick) <= tolerance,
                         qPrintable(QStringLiteral("%1 %2 at %3").arg(reference->text, label.text).arg(tick, 0, 'f', 6)));
                ++offsets;
            }
            // Every label is compared with every other label, so each pair is checked twice. Any
            // touching rectangles fail the row.
            for (const PlotAxis::DrawnLabel& other : drawn) {
                if (&other != &label)
                    QVERIFY2(!label.rect.intersects(other.rect),
                             qPrintable(QStringLiteral("'%1' and '%2' overlap").arg(label.text, other.text)));
            }
        }
        // Something to read: a printed time, and more than one label.
        QVERIFY(times >= 1);
        QVERIFY(times + offsets >= 2);
    }
};

QTEST_MAIN(TestTimeLabels)
#include "tst_timelabels.moc"
