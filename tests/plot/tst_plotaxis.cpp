// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/timeticks.h"
#include "rangetext.h"
#include "support/warnings.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A plot with C-locale numbers, laid out at a fixed size.
struct Plot
{
    PowerPlot plot;
    Plot()
    {
        // The C locale fixes '.' as the decimal point, so label texts compare the same on any
        // system locale.
        plot.setLocale(QLocale::c());
        plot.resize(800, 400);
    }
};

// Spies on both rangeChanged overloads, so a test can tell whether each one was emitted.
struct RangeSpies
{
    QSignalSpy one, two;
    explicit RangeSpies(QCPAxis* axis)
        : one(axis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged))
        , two(axis, qOverload<const QCPRange&, const QCPRange&>(&QCPAxis::rangeChanged))
    {
    }
    // Returns -1 when the overloads were emitted a different number of times, so a count
    // comparison fails.
    int count() const { return one.count() == two.count() ? int(one.count()) : -1; }
};

// Limits 0..100, range 10..20, the setup of every limit row below.
PlotAxis* limitedAxis(PowerPlot& plot)
{
    // qobject_cast yields null unless the plot's yAxis really is a PlotAxis.
    auto* axis = qobject_cast<PlotAxis*>(plot.yAxis);
    axis->setRangeMin(0);
    axis->setRangeMax(100);
    // The qualified base call sets the start range without going through PlotAxis's own setRange.
    axis->QCPAxis::setRange(10, 20);
    return axis;
}

// Dark pixels in the rows from y on: text drawn there on a white plot.
int inkBelow(const QImage& image, int y)
{
    int ink = 0;
    // qMax keeps a negative y from indexing above the image; a y below the image counts nothing.
    for (int row = qMax(0, y); row < image.height(); ++row) {
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, row)) < 128;
    }
    return ink;
}

// The plot's time axis, ticked as a recording tab ticks it.
PlotAxis* withTimeTicks(PowerPlot& plot)
{
    PlotAxis* time = plot.timeAxis();
    // applyTimeTicks gets the tick and label lists by reference, so it rewrites them in place.
    // Using time as the context object ties the connection's lifetime to the axis.
    QObject::connect(time, &PlotAxis::axisUnitChanged, time,
                     [time](QCPAxis*, int, QList<double>& ticks, QList<QString>& labels) {
                         TimeTicks::applyTimeTicks(time, ticks, labels);
                     });
    return time;
}

// The widest stretch of text at or below y: pixel columns with ink, where
// gaps narrower than a space (those between letters) do not end it.
int widestText(const QImage& image, int y)
{
    // A run of ink survives up to two blank columns. For example, ink in columns 10-14 and 17-20
    // gives one run of 11; a third blank column ends the run.
    constexpr int kLetterGap = 2;
    int widest = 0, start = -1, blank = 0;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        // A column counts as ink when any pixel from row y down is dark; the row loop stops at the
        // first one found.
        for (int row = qMax(0, y); row < image.height() && !ink; ++row)
            ink = qGray(image.pixel(x, row)) < 128;
        if (ink) {
            start = start < 0 ? x : start;
            blank = 0;
            // widest is updated on every ink column, so a run is measured even when it reaches the
            // image's right edge.
            widest = qMax(widest, x - start + 1);
        } else if (++blank > kLetterGap) {
            start = -1;
        }
    }
    return widest;
}

} // namespace

class TestPlotAxis : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void groupDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("grouped");
        QTest::newRow("seven digits") << "1234567" << "1 234 567";
        QTest::newRow("with decimals") << "12345.5" << "12 345.5";
        QTest::newRow("six digits") << "999999" << "999 999";
        QTest::newRow("four digits") << "1234" << "1 234";
        QTest::newRow("three digits") << "123" << "123";
        QTest::newRow("negative") << "-12345" << "-12 345";
        QTest::newRow("fraction") << "0.12345" << "0.12345";
        QTest::newRow("exponent") << "1.5e-05" << "1.5e-05";
    }
    void groupDigits()
    {
        QFETCH(QString, text);
        QFETCH(QString, grouped);
        // groupDigits edits the string in place. It puts a space between each group of three
        // integer digits and leaves the fraction and exponent text as they are.
        PlotTicker::groupDigits(text, QStringLiteral("."));
        QCOMPARE(text, grouped);
    }

    void numberLabel_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("divider");
        QTest::addColumn<QString>("label");
        QTest::newRow("thousands") << 2000.0 << 1000 << "2";
        QTest::newRow("thousands with a fraction") << 2500.0 << 1000 << "2.5";
        QTest::newRow("grouped") << 12345.5 << 1 << "12 345.5";
        QTest::newRow("millions") << 12000000.0 << 1000000 << "12";
        // Labels keep six significant digits, so 0.1234567 rounds to 0.123457.
        QTest::newRow("six significant digits") << 0.1234567 << 1 << "0.123457";
    }
    void numberLabel()
    {
        QFETCH(double, value);
        QFETCH(int, divider);
        QFETCH(QString, label);
        QCOMPARE(PlotTicker::numberLabel(value, divider, QLocale::c()), label);
    }

    // The divider follows the highest visible tick and is announced with the
    // axis's own vectors.
    void unitDivider_data()
    {
        QTest::addColumn<double>("upper");
        QTest::addColumn<int>("divider");
        QTest::addColumn<double>("tick");
        QTest::addColumn<QString>("label");
        QTest::newRow("highest tick 800") << 900.0 << 1 << 800.0 << "800";
        // The range ends at 2600, so the highest visible tick is 2500. That puts the divider at
        // 1000, and the tick at 2000 reads as 2.
        QTest::newRow("highest tick 2500") << 2600.0 << 1000 << 2000.0 << "2";
        QTest::newRow("highest tick in millions") << 12000000.0 << 1000000 << 5000000.0 << "5";
    }
    void unitDivider()
    {
        QFETCH(double, upper);
        QFETCH(int, divider);
        QFETCH(double, tick);
        QFETCH(QString, label);
        Plot p;
        PlotAxis* axis = qobject_cast<PlotAxis*>(p.plot.yAxis);
        int announced = 0;
        bool ownVectors = false;
        // Records the divider and checks the signal comes from this axis with tick and label lists
        // that are non-empty and the same length.
        connect(axis, &PlotAxis::axisUnitChanged, this,
                [&](QCPAxis* sender, int d, QList<double>& ticks, QList<QString>& labels) {
                    announced = d;
                    ownVectors = sender == axis && ticks.size() == labels.size() && !ticks.isEmpty();
                });
        // Raising the upper limit keeps ranges up to 12 million from being pinned by the limit.
        axis->setRangeMax(1e9);
        axis->setRange(0, upper);
        // Ticks, labels and the axisUnitChanged signal are produced during the replot.
        p.plot.replot();

        QCOMPARE(announced, divider);
        QVERIFY(ownVectors);
        // indexOf matches doubles exactly, which works here because ticks such as 2000 are whole
        // numbers.
        const int index = axis->tickVector().indexOf(tick);
        QVERIFY(index >= 0);
        QCOMPARE(axis->tickVectorLabels().at(index), label);
    }

    void setRangeByEnds_data()
    {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QCPRange>("result");
        QTest::addColumn<int>("announcements");
        QTest::newRow("inside") << 30.0 << 40.0 << QCPRange(30, 40) << 1;
        QTest::newRow("unchanged") << 10.0 << 20.0 << QCPRange(10, 20) << 0;
        QTest::newRow("below the lower limit") << -5.0 << 40.0 << QCPRange(0, 40) << 1;
        QTest::newRow("above the upper limit pins it silently") << 30.0 << 150.0 << QCPRange(10, 100) << 0;
        QTest::newRow("the lower limit is checked first") << -5.0 << 150.0 << QCPRange(0, 150) << 1;
    }
    void setRangeByEnds()
    {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(QCPRange, result);
        QFETCH(int, announcements);
        Plot p;
        PlotAxis* axis = limitedAxis(p.plot);
        // The spies are made after limitedAxis, so its setup does not count toward announcements.
        RangeSpies spies(axis);
        axis->setRange(lower, upper);
        QCOMPARE(axis->range(), result);
        QCOMPARE(spies.count(), announcements);
    }

    void setRangeByRange_data()
    {
        QTest::addColumn<QCPRange>("range");
        QTest::addColumn<QCPRange>("result");
        QTest::addColumn<int>("announcements");
        QTest::newRow("inside") << QCPRange(30, 40) << QCPRange(30, 40) << 1;
        QTest::newRow("unchanged") << QCPRange(10, 20) << QCPRange(10, 20) << 0;
        QTest::newRow("below pins the lower end silently") << QCPRange(-5, 40) << QCPRange(0, 20) << 0;
        QTest::newRow("above pins the upper end silently") << QCPRange(30, 150) << QCPRange(10, 100) << 0;
    }
    void setRangeByRange()
    {
        QFETCH(QCPRange, range);
        QFETCH(QCPRange, result);
        QFETCH(int, announcements);
        Plot p;
        PlotAxis* axis = limitedAxis(p.plot);
        RangeSpies spies(axis);
        axis->setRange(range);
        QCOMPARE(axis->range(), result);
        QCOMPARE(spies.count(), announcements);
    }

    void scaleRange_data()
    {
        QTest::addColumn<QCPRange>("start");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("center");
        QTest::addColumn<QCPRange>("result");
        QTest::addColumn<int>("announcements");
        QTest::newRow("in") << QCPRange(10, 20) << 0.5 << 15.0 << QCPRange(12.5, 17.5) << 1;
        // Scaling about 15 halves or doubles the distance of each end from the centre: 10..20
        // becomes 12.5..17.5 by 0.5, or 5..25 by 2.
        QTest::newRow("out") << QCPRange(10, 20) << 2.0 << 15.0 << QCPRange(5, 25) << 1;
        // A factor of 20 would give -85..115, which is clamped to the limits 0..100.
        QTest::newRow("clamped into the limits") << QCPRange(10, 20) << 20.0 << 15.0 << QCPRange(0, 100) << 1;
        // Halving a 1.5 ms span would give 0.75 ms, below the 1 ms floor, so the range is left
        // unchanged and nothing is announced.
        QTest::newRow("narrower than 1 ms") << QCPRange(10, 10.0015) << 0.5 << 10.0 << QCPRange(10, 10.0015) << 0;
    }
    void scaleRange()
    {
        QFETCH(QCPRange, start);
        QFETCH(double, factor);
        QFETCH(double, center);
        QFETCH(QCPRange, result);
        QFETCH(int, announcements);
        Plot p;
        PlotAxis* axis = limitedAxis(p.plot);
        axis->QCPAxis::setRange(start);
        RangeSpies spies(axis);
        axis->scaleRange(factor, center);
        QCOMPARE(axis->range(), result);
        QCOMPARE(spies.count(), announcements);
    }

    // A pan keeps the span: past a limit the range is moved back, not cut.
    void moveRange_data()
    {
        QTest::addColumn<double>("lower");
        QTest::addColumn<double>("upper");
        QTest::addColumn<QCPRange>("result");
        QTest::newRow("inside") << 30.0 << 40.0 << QCPRange(30, 40);
        // -7..3 is moved up by 7 to keep its 10-unit span; likewise 95..105 is moved down by 5 to
        // 90..100.
        QTest::newRow("past the lower limit") << -7.0 << 3.0 << QCPRange(0, 10);
        QTest::newRow("past the upper limit") << 95.0 << 105.0 << QCPRange(90, 100);
        QTest::newRow("wider than the limits") << -10.0 << 150.0 << QCPRange(0, 100);
        // A zero-length range is rejected and the previous 10..20 stays.
        QTest::newRow("empty is refused") << 40.0 << 40.0 << QCPRange(10, 20);
    }
    void moveRange()
    {
        QFETCH(double, lower);
        QFETCH(double, upper);
        QFETCH(QCPRange, result);
        Plot p;
        PlotAxis* axis = limitedAxis(p.plot);
        axis->QCPAxis::setRange(10, 20);
        axis->moveRange(lower, upper);
        QCOMPARE(axis->range(), result);
    }

    void zoomingInStopsAtOneMillisecond()
    {
        Plot p;
        PlotAxis* axis = limitedAxis(p.plot);
        // 0.85 to the power 100 is about 9e-8, so 100 zooms would shrink the 10-unit span far
        // below 1 ms if the floor did not stop them.
        for (int i = 0; i < 100; ++i)
            axis->scaleRange(0.85, 12.3);
        QVERIFY(axis->range().size() >= 0.001);
        // The floor stops the first step that would go under 1 ms, so the span ends no more than
        // one 0.85 step above 0.001.
        QVERIFY(axis->range().size() < 0.001 / 0.85);
    }

    void timeTicksReplaceNumberTicks()
    {
        Plot p;
        PlotAxis* time = withTimeTicks(p.plot);
        time->setLabel(QStringLiteral("Time, sec"));
        time->setRange(3.7, 8.2);
        p.plot.replot();

        // Step 0.5 from 0: only the visible ticks 4.0 .. 8.0 stay; their
        // offsets count from the major tick at 0, which is off the axis.
        const QList<double> ticks = time->tickVector();
        QCOMPARE(ticks.size(), 9);
        QCOMPARE(ticks.first(), 4.0);
        QCOMPARE(ticks.last(), 8.0);
        QCOMPARE(time->tickVectorLabels().first(), QStringLiteral("+4.0s"));
        QCOMPARE(time->tickVectorLabels().last(), QStringLiteral("+8.0s"));
        // The only major label is the left-edge text, keyed -1.
        QCOMPARE(time->majorLabels().keys(), QList<int>{-1});
        // With time ticks applied, the axis title set above reads as empty.
        QCOMPARE(time->label(), QString());
        const QList<double>& subTicks = time->subTickVector();
        QVERIFY(!subTicks.isEmpty());
        // Sub ticks also stay within the visible 3.7..8.2.
        for (double s : subTicks)
            QVERIFY(s >= 3.7 && s <= 8.2);
    }

    void twoRowLabelsRender()
    {
        Plot p;
        PlotAxis* time = withTimeTicks(p.plot);
        time->setRange(0, 10);
        p.plot.replot();
        const int oneRowBottom = p.plot.axisRect()->bottom();
        // This is the bottom of the first tick-label row: the axis rect's bottom plus one line of
        // label font plus 8 pixels. Ink below it in one-row mode gives the baseline to beat.
        const int firstRowEnd = oneRowBottom + QFontMetrics(time->tickLabelFont()).height() + 8;
        const int oneRowInk = inkBelow(p.plot.toPixmap(800, 400).toImage(), firstRowEnd);

        time->setTwoRowLabels(true);
        p.plot.replot();
        // Majors at 0 s and 10 s, plus the left-edge text.
        QCOMPARE(time->majorLabels().keys(), QList<int>({-1, 0, 10}));
        // A second label row takes room, so the axis rect must end higher than with one row.
        QVERIFY(p.plot.axisRect()->bottom() < oneRowBottom);
        const QImage image = p.plot.toPixmap(800, 400).toImage();
        QVERIFY(!image.isNull());
        // Measured from the new first-row end, there must be more ink than in one-row mode: the
        // second row actually draws text.
        QVERIFY(inkBelow(image, p.plot.axisRect()->bottom() + QFontMetrics(time->tickLabelFont()).height() + 8)
                > oneRowInk);
    }

    void wideSpanMajorsKeepApart()
    {
        Plot p;
        PlotAxis* time = withTimeTicks(p.plot);
        time->setTwoRowLabels(true);
        // Six hours: every tick is a major one, closer than its time is wide.
        time->setRange(0, 21600);
        // A channel in the legend, as in a tab: the time axis spans the plot.
        p.plot.addGraph()->addToLegend();
        p.plot.legend->setVisible(true);
        const QImage image = p.plot.toPixmap(800, 400).toImage();
        const QFontMetrics metrics(time->labelFont());
        int widest = 0;
        for (const QString& label : time->majorLabels())
            widest = qMax(widest, metrics.horizontalAdvance(label));
        // The axis width shared among the majors is narrower than the widest time, so drawing
        // every major label would make them overlap.
        QVERIFY(p.plot.axisRect()->width() / time->majorLabels().size() < widest);

        // In the second row no time runs into the next. The relative row is
        // empty, so the second row starts below the axis line.
        const int text = widestText(image, p.plot.axisRect()->bottom() + 3);
        // A run wider than the widest single time would mean two times merged into one stretch of
        // text.
        QVERIFY2(text > 0 && text <= widest, qPrintable(QString::number(text)));
    }
};

QTEST_MAIN(TestPlotAxis)
#include "tst_plotaxis.moc"
