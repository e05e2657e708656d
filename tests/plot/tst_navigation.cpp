// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/axispower.h"
#include "plot/poweraxisrect.h"
#include "plot/powerplot.h"
#include "rangetext.h"
#include "support/warnings.h"

#include <QRubberBand>
#include <QSignalSpy>
#include <QTest>

namespace {

// A shown plot of fixed size with a time axis limited to 0..100 showing
// 10..20, one channel axis on the right limited to 0..15 showing 5..10, and
// the hidden left axis the cursor line uses.
struct Scene
{
    PowerPlot plot;
    PlotAxis* time;
    AxisPower* value;

    // Limits go in before each range because PlotAxis::setRange checks the requested range against
    // the limits in force (see the limit rows in tst_plotaxis). Setting them in this order lets
    // 5..10 and 10..20 sit inside them.
    Scene()
        : time(plot.timeAxis())
        , value(new AxisPower(plot.powerAxisRect(), QCPAxis::atRight, QStringLiteral("V")))
    {
        plot.setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
        plot.setFixedSize(800, 600);
        // The channel axis is created on the right side and then registered with the power axis
        // rect, so it is one of the shown side axes that a rubber band zooms.
        plot.powerAxisRect()->addPlotAxis(value);
        value->setRangeMin(0);
        value->setRangeMax(15);
        value->setRange(5, 10);
        time->setRangeMax(100);
        time->setRange(10, 20);
        plot.yAxis->setVisible(false);
        // Hidden, but the rubberBand test checks that this axis keeps exactly 0..1 after a zoom.
        plot.yAxis->setRange(0, 1);
        // Showing and replotting lays out the axis rect, so the pixel points below and
        // pixelToCoord give real positions before any test uses them.
        plot.show();
        plot.replot();
    }

    QPoint inside() const { return plot.axisRect()->center(); }
    // Four pixels below the axis rect's bottom edge, that is on the time axis under the middle of
    // the plot.
    QPoint onTimeAxis() const { return QPoint(plot.axisRect()->center().x(), plot.axisRect()->bottom() + 4); }
    // Four pixels right of the axis rect, on the channel axis at mid height.
    QPoint onValueAxis() const { return QPoint(plot.axisRect()->right() + 4, plot.axisRect()->center().y()); }
    QPoint at(const QString& where) const
    {
        // Data rows name a place as "time", "value" or anything else; any other name, such as
        // "inside", maps to the centre of the axis rect.
        return where == QLatin1String("time") ? onTimeAxis() : where == QLatin1String("value") ? onValueAxis() : inside();
    }

    // One press, a single move with no button held, then a release, with the same modifiers on
    // every event, so each test reads a single drag step.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(&plot, Qt::LeftButton, modifiers, from);
        QTest::mouseEvent(QTest::MouseMove, &plot, Qt::NoButton, modifiers, to);
        QTest::mouseRelease(&plot, Qt::LeftButton, modifiers, to);
    }
};

// Expected ranges here come from pixelToCoord arithmetic, so ends are compared within 1e-9 instead
// of exactly.
bool near(const QCPRange& a, const QCPRange& b)
{
    return qAbs(a.lower - b.lower) < 1e-9 && qAbs(a.upper - b.upper) < 1e-9;
}

QCPRange shifted(const QCPRange& r, double d)
{
    return QCPRange(r.lower + d, r.upper + d);
}

} // namespace

class TestNavigation : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test function, so every test here fails on a warning it did
    // not expect.
    void init() { failOnUnexpectedWarnings(); }
    void pressShowsWhatWillHappen_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("band");
        QTest::newRow("time axis") << "time" << false << int(Qt::PointingHandCursor) << false;
        QTest::newRow("channel axis") << "value" << false << int(Qt::SizeVerCursor) << false;
        QTest::newRow("inside") << "inside" << false << int(Qt::ClosedHandCursor) << false;
        // Only Shift inside the plot starts a rubber band; a plain press inside grabs for panning,
        // and a press on an axis selects that axis.
        QTest::newRow("inside with Shift") << "inside" << true << int(Qt::CrossCursor) << true;
    }
    void pressShowsWhatWillHappen()
    {
        QFETCH(QString, where);
        QFETCH(bool, shift);
        QFETCH(int, shape);
        QFETCH(bool, band);
        Scene s;
        // Press only, without moving: the cursor and band must already show what the drag will do.
        QTest::mousePress(&s.plot, Qt::LeftButton, shift ? Qt::ShiftModifier : Qt::NoModifier, s.at(where));
        QCOMPARE(int(s.plot.cursor().shape()), shape);
        QCOMPARE(s.plot.rubberBandShown(), band);
        // Presses on an axis should record that axis; a press inside records none.
        PlotAxis* const pressed = where == QLatin1String("time")    ? s.time
                                  : where == QLatin1String("value") ? s.value
                                                                    : nullptr;
        QCOMPARE(s.plot.pressedAxis(), pressed);
        // Release must clear both the pressed axis and the band.
        QTest::mouseRelease(&s.plot, Qt::LeftButton, {}, s.at(where));
        QVERIFY(!s.plot.pressedAxis());
        QVERIFY(!s.plot.rubberBandShown());
    }

    // Bands must exceed 18 pixels both ways; then the time axis and every
    // shown side axis take the band, and the hidden cursor axis keeps 0..1.
    void rubberBand_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("zooms");
        QTest::newRow("18 x 40") << 18 << 40 << false;
        QTest::newRow("19 x 40") << 19 << 40 << true;
        QTest::newRow("40 x 18") << 40 << 18 << false;
        QTest::newRow("40 x 19") << 40 << 19 << true;
        // The band is dragged up and left here, so it must be normalized before its edges are
        // read.
        QTest::newRow("dragged up and left") << -60 << -50 << true;
    }
    void rubberBand()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, zooms);
        Scene s;
        const QPoint from = s.inside();
        const QPoint to = from + QPoint(dx, dy);
        // normalized() orders the corners; for example from (400,300) to (340,250) gives a rect
        // with left 340 and top 250.
        const QRect band = QRect(from, to).normalized();
        const QCPRange timeBefore = s.time->range();
        const QCPRange valueBefore = s.value->range();
        const QCPRange timeBand(s.time->pixelToCoord(band.left()), s.time->pixelToCoord(band.right()));
        // Pixel y grows downward, so the band's bottom edge gives the lower channel value and its
        // top edge gives the upper one.
        const QCPRange valueBand(s.value->pixelToCoord(band.bottom()), s.value->pixelToCoord(band.top()));

        QTest::mousePress(&s.plot, Qt::LeftButton, Qt::ShiftModifier, from);
        QTest::mouseMove(&s.plot, to);
        QCOMPARE(s.plot.rubberBand()->geometry(), band);
        QTest::mouseRelease(&s.plot, Qt::LeftButton, Qt::ShiftModifier, to);

        QVERIFY(!s.plot.rubberBandShown());
        // After release the cursor returns to the plain arrow, whether the band zoomed or not.
        QCOMPARE(int(s.plot.cursor().shape()), int(Qt::ArrowCursor));
        QVERIFY(near(s.time->range(), zooms ? timeBand : timeBefore));
        QVERIFY(near(s.value->range(), zooms ? valueBand : valueBefore));
        QCOMPARE(s.plot.yAxis->range(), QCPRange(0, 1));
    }

    void dragMovesThePressedAxis_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QPoint>("move");
        QTest::addColumn<bool>("control");
        QTest::newRow("time to the left") << "time" << QPoint(-100, 0) << false;
        QTest::newRow("inside pans time") << "inside" << QPoint(-100, 30) << false;
        QTest::newRow("time to the right, fast") << "time" << QPoint(60, 0) << true;
        QTest::newRow("channel down") << "value" << QPoint(0, 50) << false;
        QTest::newRow("channel up, fast") << "value" << QPoint(0, -20) << true;
    }
    void dragMovesThePressedAxis()
    {
        QFETCH(QString, where);
        QFETCH(QPoint, move);
        QFETCH(bool, control);
        Scene s;
        // With the lower limit far below zero, none of these pans is stopped by a limit, so the
        // expected shift applies in full.
        s.time->setRangeMin(-1000);
        const QPoint from = s.at(where);
        const QPoint to = from + move;
        // Control makes a drag move five times as far as the pointer did.
        const double speed = control ? 5 : 1;
        // A drag inside the plot pans time just as a drag on the time axis does. The vertical part
        // of the "inside" row must leave the channel axis alone.
        const bool time = where != QLatin1String("value");
        // Dragging left gives coord(from) > coord(to), so the range moves later: the content
        // follows the pointer.
        const double dTime = time ? (s.time->pixelToCoord(from.x()) - s.time->pixelToCoord(to.x())) * speed : 0;
        // Dragging down lowers coord(to), so the channel range moves up by that many units.
        const double dValue = time ? 0 : (s.value->pixelToCoord(from.y()) - s.value->pixelToCoord(to.y())) * speed;
        const QCPRange timeAfter = shifted(s.time->range(), dTime);
        const QCPRange valueAfter = shifted(s.value->range(), dValue);

        s.drag(from, to, control ? Qt::ControlModifier : Qt::NoModifier);

        QVERIFY(near(s.time->range(), timeAfter));
        QVERIFY(near(s.value->range(), valueAfter));
    }

    // Control combined with any other modifier pans at normal speed, and Shift on an axis starts
    // no rubber band.
    void controlWithAnotherModifierIsNotFast()
    {
        Scene s;
        const QPoint from = s.onTimeAxis();
        const QPoint to = from + QPoint(-50, 0);
        const double d = s.time->pixelToCoord(from.x()) - s.time->pixelToCoord(to.x());
        const QCPRange after = shifted(s.time->range(), d);
        s.drag(from, to, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(near(s.time->range(), after));
    }

    // Dragging past either end of the recording stops there with the span
    // the user set.
    void dragPastTheLimitKeepsTheSpan_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QCPRange>("result");
        QTest::newRow("towards later") << -400 << QCPRange(10, 20);
        QTest::newRow("towards the start") << 500 << QCPRange(0, 10);
    }
    void dragPastTheLimitKeepsTheSpan()
    {
        QFETCH(int, pixels);
        QFETCH(QCPRange, result);
        Scene s;
        // With the upper limit at 20 and a 10-unit span, a far pan can only end at 10..20 or
        // 0..10.
        s.time->setRangeMax(20);
        // Each pass resets to 5..15, so the axis press and the inside press are checked from the
        // same start.
        for (const QPoint& from : {s.onTimeAxis(), s.inside()}) {
            s.time->setRange(5, 15);
            s.drag(from, from + QPoint(pixels, 0));
            QCOMPARE(s.time->range(), result);
        }
    }

    void channelDragStopsAtItsLimits()
    {
        Scene s;
        // 5..10 moved by the axis's full height and more (over 5 units) would
        // pass the upper limit 15.
        const QPoint from = s.onValueAxis();
        // Dragging down by 1.5 axis heights moves the range up by more than its distance to the
        // limit.
        const QPoint to = from + QPoint(0, s.plot.axisRect()->height() * 3 / 2);
        s.drag(from, to);
        // Unlike the time pans, the channel pan is refused as a whole, not pinned at the limit.
        QCOMPARE(s.value->range(), QCPRange(5, 10));
    }

    void wheelIsOnlySignalled()
    {
        Scene s;
        int wheels = 0;
        // Counts mouseWheel emissions to show the event still reaches the plot's signal.
        connect(&s.plot, &QCustomPlot::mouseWheel, this, [&wheels] { ++wheels; });
        const QPointF pos = s.inside();
        // One wheel notch upward (angle delta 120) at the centre, with no buttons or modifiers.
        QWheelEvent event(pos, s.plot.mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&s.plot, &event);
        QCOMPARE(wheels, 1);
        // The wheel must change no range, although the Scene turns on iRangeZoom.
        QCOMPARE(s.time->range(), QCPRange(10, 20));
        QCOMPARE(s.value->range(), QCPRange(5, 10));
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
