// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/glwidget.h"
#include "recording/recording.h"

#include "base/helpers.h"
#include "plot/axispower.h"
#include "plot/channelgraph.h"
#include "plot/lanes.h"
#include "protocol/channelinfo.h"
#include "rangetext.h"
#include "recording/swapfile.h"
#include "support/warnings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <cmath>

namespace {

// Channels 0 to 5 of a model 500, as its channel table describes them.
const char* const kChannels = R"({"Channels": [
    {"channel": 0, "info": "V,13.8V Voltage,", "dataType": 3, "lower": 0, "upper": 15, "pecision": 1},
    {"channel": 1, "info": "A,13.8V Current,", "dataType": 0, "lower": 0, "upper": 40, "pecision": 1},
    {"channel": 2, "info": "V,USB Voltage,", "dataType": 3, "lower": 0, "upper": 12, "pecision": 1},
    {"channel": 3, "info": "A,USB Current,", "dataType": 0, "lower": 0, "upper": 4, "pecision": 2},
    {"channel": 4, "info": "C,Temperature outside,", "dataType": 2, "lower": -30, "upper": 100, "pecision": 0},
    {"channel": 5, "info": "C,Temperature inside,", "dataType": 2, "lower": -30, "upper": 100, "pecision": 0}
]})";

AxisPower* channelAxis(QCPGraph* graph)
{
    // qobject_cast gives null when the value axis is not an AxisPower, so a comparison with an
    // expected axis fails instead of matching a wrong type.
    return qobject_cast<AxisPower*>(graph->valueAxis());
}

double linear(double c)
{
    // Converts one sRGB component in 0..1 to linear light: a straight line below 0.04045, a 2.4
    // power above it; for example 0.5 gives about 0.214.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    // Relative luminance from the linear components: white gives 1, black 0, and the #202020
    // background used below gives about 0.0144.
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The contrast ratio of text guidelines: 1 for equal colours, 21 for black on white.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 added to both keeps black from dividing by zero: white on black is (1 + 0.05) / (0
    // + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Distance in CIE L*a*b* (D65): about 2 is just noticeable, 30 plainly different.
double labDistance(const QColor& a, const QColor& b)
{
    const auto lab = [](const QColor& c) {
        const double r = linear(c.redF()), g = linear(c.greenF()), bl = linear(c.blueF());
        // Linear RGB to XYZ through the sRGB matrix, with X and Z divided by the D65 white point
        // so that white maps to 1, 1, 1.
        const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * bl,
                               (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883};
        double f[3];
        for (int i = 0; i < 3; ++i)
            f[i] = xyz[i] > 0.008856 ? std::cbrt(xyz[i]) : 7.787 * xyz[i] + 16.0 / 116;
        // L* runs from 0 for black (f = 16/116) to 100 for white; a* and b* are the red-green and
        // yellow-blue differences.
        return std::array<double, 3>{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
    };
    const auto p = lab(a);
    const auto q = lab(b);
    // Plain Euclidean distance over L*, a*, b*; the three-argument std::hypot is the C++17
    // overload.
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

} // namespace

class TestGLWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The channel table is process-wide; clearing it first ensures the count below checks just
        // the six entries parsed from kChannels.
        ChannelInfo::removeChannels();
        ChannelInfo::fromJson(QJsonDocument::fromJson(kChannels).object());
        QCOMPARE(ChannelInfo::channelCount(), 6);
    }
    void init()
    {
        failOnUnexpectedWarnings();
        // These Helpers settings are process-wide and several tests change them, so each test
        // starts from seconds and neither power model.
        Helpers::timeFormat = 1;
        Helpers::powerMode = false;
        Helpers::power600Mode = false;
    }

    void channelsOfOneUnitShareAnAxis()
    {
        GLWidget w(new PowerPlot);
        QSignalSpy added(&w, &GLWidget::channelsAdded);
        // Channels are handed over out of order; the graphs still come out in channel order, since
        // graph(channel) is checked against its axis below.
        w.addChannels({5, 0, 3, 1, 2, 4});
        w.setLanes(false);

        QCOMPARE(added.count(), 1);
        PowerPlot* plot = w.plotter();
        // Six channel graphs plus the cursor-line graph, which is always the last one.
        QCOMPARE(plot->graphCount(), 7);
        const QList<AxisPower*> axes = w.valueAxes();
        // One axis per unit: V for 0 and 2, A for 1 and 3, C for 4 and 5.
        QCOMPARE(axes.size(), 3);
        struct Expected
        {
            QString unit;
            QList<int> channels;
            QCPAxis::AxisType side;
            QString label;
            QCPRange range;
            int precision;
        };
        // An axis takes the widest range and the highest precision of its channels: volts get
        // 0..15 from channel 0 over channel 2's 0..12, amps get precision 2 from channel 3. Sides
        // alternate left, right, left in axis order.
        const Expected expected[] = {
            {"V", {0, 2}, QCPAxis::atLeft, "Voltage, V", QCPRange(0, 15), 1},
            {"A", {1, 3}, QCPAxis::atRight, "Current, A", QCPRange(0, 40), 2},
            {"C", {4, 5}, QCPAxis::atLeft, "Temperature, \u00b0C", QCPRange(-30, 100), 0},
        };
        for (int a = 0; a < 3; ++a) {
            const Expected& e = expected[a];
            AxisPower* axis = axes.at(a);
            QCOMPARE(axis->unit(), e.unit);
            QCOMPARE(axis->channels(), e.channels);
            QCOMPARE(axis->axisType(), e.side);
            QCOMPARE(axis->label(), e.label);
            QCOMPARE(axis->range(), e.range);
            QCOMPARE(axis->rangeMin(), e.range.lower);
            QCOMPARE(axis->rangeMax(), e.range.upper);
            QCOMPARE(axis->numberPrecision(), e.precision);
            QCOMPARE(axis->labelColor(), plot->xAxis->labelColor());
            for (int channel : e.channels)
                QCOMPARE(plot->graph(channel)->valueAxis(), axis);
        }
        // The graph name joins the channel number with the middle field of the channel's info
        // string "A,USB Current,".
        QCOMPARE(plot->graph(3)->name(), QStringLiteral("#3: USB Current"));

        // Every channel is named in the legend in its trace's colour.
        QVERIFY(plot->legend->visible());
        // Six entries for seven graphs: the cursor-line graph has none.
        QCOMPARE(plot->legend->itemCount(), 6);
        for (int i = 0; i < 6; ++i) {
            QCPAbstractLegendItem* item = plot->legend->itemWithPlottable(plot->graph(i));
            QVERIFY(item);
            QCOMPARE(item->textColor(), plot->graph(i)->pen().color());
            QCOMPARE(plot->graph(i)->keyAxis(), plot->xAxis);
        }
    }

    // Every channel of a model has a colour of its own that reads on white
    // and on a near-black plot, and keeps it across a theme change, in the
    // trace and in the read-outs.
    void coloursAreDistinctReadableAndStable_data()
    {
        QTest::addColumn<bool>("model600");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("channels");
        QTest::newRow("500, light") << false << false << 8;
        QTest::newRow("500, dark") << false << true << 8;
        QTest::newRow("600, light") << true << false << 14;
        QTest::newRow("600, dark") << true << true << 14;
    }
    void coloursAreDistinctReadableAndStable()
    {
        QFETCH(bool, model600);
        QFETCH(bool, dark);
        QFETCH(int, channels);
        // Exactly one of the two model flags is set, which selects the 8- or 14-channel colour
        // set.
        Helpers::powerMode = !model600;
        Helpers::power600Mode = model600;
        GLWidget w(new PowerPlot);
        QList<int> all;
        for (int channel = 0; channel < channels; ++channel)
            all << channel;
        w.addChannels(all);
        QCOMPARE(w.data().size(), channels);

        for (int a = 0; a < channels; ++a) {
            const QColor colour = w.getColor(a, dark);
            // The colour of a channel must be the same whatever the theme.
            QCOMPARE(colour, w.getColor(a, !dark));
            // At least 3:1 against white and against the #202020 dark background.
            QVERIFY2(contrast(colour, Qt::white) >= 3, qPrintable(colour.name()));
            QVERIFY2(contrast(colour, QColor(0x20, 0x20, 0x20)) >= 3, qPrintable(colour.name()));
            // Each pair of channels is compared once, the later against every earlier one, and
            // must be at least 30 apart in L*a*b*.
            for (int b = 0; b < a; ++b) {
                const double distance = labDistance(colour, w.getColor(b, dark));
                QVERIFY2(distance >= 30, qPrintable(QStringLiteral("#%1 and #%2: %3").arg(a).arg(b).arg(distance)));
            }
        }

        // After the plot is reconfigured for the theme and the colours reapplied, each pen and
        // each read-out colour must still be the channel's own colour.
        GLWidget::configurePlot(w.plotter(), dark ? QColor(0x20, 0x20, 0x20) : QColor(Qt::white));
        w.applyColours();
        for (int channel = 0; channel < channels; ++channel) {
            QCPGraph* graph = w.plotter()->graph(channel);
            QCOMPARE(graph->pen().color(), w.getColor(channel, dark));
            QCOMPARE(w.channelColour(channel), graph->pen().color());
        }
        for (AxisPower* axis : w.valueAxes())
            QCOMPARE(axis->labelColor(), dark ? QColor(0xdf, 0xdf, 0xdf) : QColor(Qt::black));
    }

    // The shown window is 5..15 s; a spike at 18 s is out of sight and must not count.
    void autoscaleFitsTheShownData_data()
    {
        QTest::addColumn<QList<double>>("current");
        QTest::addColumn<QList<double>>("usbCurrent");
        QTest::addColumn<bool>("fitted");
        QTest::addColumn<QCPRange>("range");
        // The margin is 5% of the shown span on each side: 0.1..0.3 spans 0.2, so 0.01 is added to
        // give 0.09..0.31.
        QTest::newRow("a small current") << QList<double>{} << QList<double>{0.1, 0.3, 0.2} << true
                                         << QCPRange(0.09, 0.31);
        // Half a unit of the axis's last digit (0.01 A) at least, so noise is not blown up.
        QTest::newRow("flat trace") << QList<double>{} << QList<double>{0.04, 0.04} << true << QCPRange(0.035, 0.045);
        // Both amp channels count: 0.5..2.0 spans 1.5, 5% of that is 0.075, giving 0.425..2.075.
        QTest::newRow("both traces of the axis") << QList<double>{2.0, 1.0} << QList<double>{0.5, 0.7} << true
                                                 << QCPRange(0.425, 2.075);
        // 0..0.02 has a 5% margin of only 0.001, so the 0.005 floor applies, giving -0.005..0.025;
        // the lower end is then held at the axis minimum of 0.
        QTest::newRow("margin stops at the limit") << QList<double>{} << QList<double>{0.0, 0.02} << true
                                                   << QCPRange(0, 0.025);
        // With nothing inside 5..15 s the axis keeps its channel range of 0..40 and autoscale
        // reports false.
        QTest::newRow("nothing shown") << QList<double>{} << QList<double>{} << false << QCPRange(0, 40);
    }
    void autoscaleFitsTheShownData()
    {
        QFETCH(QList<double>, current);
        QFETCH(QList<double>, usbCurrent);
        QFETCH(bool, fitted);
        QFETCH(QCPRange, range);
        GLWidget w(new PowerPlot);
        w.addChannels({0, 1, 3});
        w.plotter()->timeAxis()->setRange(5, 15);
        // Series are in channel order 0, 1, 3; channel 0 gets one voltage point, channels 1 and 3
        // get the rows' currents at 6 s, 7 s and so on.
        const QList<QList<double>> values{{13.8}, current, usbCurrent};
        for (int i = 0; i < values.size(); ++i) {
            // Points at 2 s and 18 s, outside the shown 5..15 s, go into every series; were they
            // counted, the amp range would reach 3.9.
            insertPoint(*w.data().at(i), 2.0, 3.5);
            insertPoint(*w.data().at(i), 18.0, 3.9);
            for (int k = 0; k < values.at(i).size(); ++k)
                insertPoint(*w.data().at(i), 6.0 + k, values.at(i).at(k));
        }
        AxisPower* amps = w.valueAxes().at(1);
        AxisPower* volts = w.valueAxes().at(0);

        QCOMPARE(w.autoscale(amps), fitted);
        // Both ends are compared after rounding to 1e-9, so rounding error in the margins does not
        // fail an exact comparison.
        QCOMPARE(qRound64(amps->range().lower * 1e9), qRound64(range.lower * 1e9));
        QCOMPARE(qRound64(amps->range().upper * 1e9), qRound64(range.upper * 1e9));
        // Autoscaling the amp axis leaves the volt axis untouched.
        QCOMPARE(volts->range(), QCPRange(0, 15));
    }

    void cursorLineIsLastOnItsOwnLayer()
    {
        GLWidget w(new PowerPlot);
        w.addChannels({0});
        PowerPlot* plot = w.plotter();
        // The cursor-line graph is the last graph.
        QCPGraph* cursor = plot->graph(plot->graphCount() - 1);
        // It hangs on the hidden yAxis, fixed at 0..1, so a segment from 0 to 1 spans the full
        // height whatever the channel ranges are.
        QCOMPARE(cursor->valueAxis(), plot->yAxis);
        QVERIFY(!plot->yAxis->visible());
        QCOMPARE(plot->yAxis->range(), QCPRange(0, 1));
        // A buffered layer of its own can be repainted alone when the line moves, without
        // redrawing the traces.
        QCOMPARE(cursor->layer()->mode(), QCPLayer::lmBuffered);
        QVERIFY(plot->graph(0)->layer() != cursor->layer());
        QVERIFY(cursor->data() != plot->graph(0)->data());

        // Moving the line replaces its data with two points at the same time, 0 and 1, which draw
        // a vertical line.
        w.moveCursorLine(4.5);
        QCOMPARE(cursor->data()->size(), 2);
        QCOMPARE(cursor->data()->at(0)->key, 4.5);
        QCOMPARE(cursor->data()->at(0)->value, 0.0);
        QCOMPARE(cursor->data()->at(1)->key, 4.5);
        QCOMPARE(cursor->data()->at(1)->value, 1.0);
    }

    void seriesAreSharedWithTheGraphs()
    {
        GLWidget w(new PowerPlot);
        w.addChannels({0, 3});
        QCOMPARE(w.data().size(), 2);
        // Each graph draws straight from the container in data(), with adaptive sampling on.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(w.plotter()->graph(i)->adaptiveSampling());
            QCOMPARE(w.plotter()->graph(i)->data().data(), w.data().at(i).data());
        }
        // A point inserted into the series shows up in the graph at once, since both hold the same
        // container.
        insertPoint(*w.data().at(1), 1.0, 2.5);
        QCOMPARE(w.plotter()->graph(1)->data()->size(), 1);
    }

    void addingChannelsAgainRebuildsTheGraphs()
    {
        GLWidget w(new PowerPlot);
        // With no channels, only the cursor-line graph exists.
        w.addChannels({});
        QCOMPARE(w.plotter()->graphCount(), 1);
        w.addChannels({0, 3});
        // Two channel graphs plus the cursor line, one axis each for volts and amps, two legend
        // entries.
        QCOMPARE(w.plotter()->graphCount(), 3);
        QCOMPARE(w.data().size(), 2);
        int channelAxes = 0;
        for (QCPAxis* axis : w.plotter()->axisRect()->axes())
            channelAxes += qobject_cast<AxisPower*>(axis) != nullptr;
        QCOMPARE(channelAxes, 2);
        QCOMPARE(w.plotter()->legend->itemCount(), 2);
    }

    void timeRangeOfTheFirstFilledSeries()
    {
        GLWidget w(new PowerPlot);
        w.addChannels({0, 3});
        // Before any series holds data the range is 0..0.
        QCOMPARE(w.timeRange(), QCPRange(0, 0));
        // Steps of 0.5 are exact in binary, so the loop ends exactly at 9.5.
        for (double t = 2.0; t <= 9.5; t += 0.5)
            insertPoint(*w.data().at(1), t, 1.0);
        // Series 0 is empty, so the range comes from series 1, the first one filled.
        QCOMPARE(w.timeRange(), QCPRange(2.0, 9.5));
    }

    void resetEmptiesTheSeriesInPlace()
    {
        GLWidget fresh(new PowerPlot);
        QVERIFY(fresh.isEmpty());

        GLWidget w(new PowerPlot);
        w.addChannels({0, 3});
        QVERIFY(w.isEmpty());
        insertPoint(*w.data().at(0), 1.0, 13.8);
        QVERIFY(!w.isEmpty());
        // The container's address is kept to show that reset clears it rather than replacing it.
        const QCPGraphDataContainer* first = w.data().at(0).data();

        w.reset();
        QVERIFY(w.isEmpty());
        QCOMPARE(w.plotter()->graphCount(), 3);
        // Graphs and containers stay the same objects after reset, so anything holding the shared
        // container stays valid.
        QCOMPARE(w.plotter()->graph(0)->data().data(), first);
    }

    void fahrenheitAxes_data()
    {
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<bool>("fahrenheit");
        QTest::addColumn<bool>("converted");
        QTest::newRow("channels 0, 4 and 5") << QList<int>{0, 4, 5} << true << true;
        QTest::newRow("Celsius chosen") << QList<int>{0, 4, 5} << false << false;
    }
    void fahrenheitAxes()
    {
        QFETCH(QList<int>, channels);
        QFETCH(bool, fahrenheit);
        QFETCH(bool, converted);
        GLWidget w(new PowerPlot);
        w.addChannels(channels);
        // Only the temperature axis is converted: -30 °C becomes -22 °F and 100 °C becomes 212 °F,
        // for the range and for its limits.
        w.adjustAxisName(channels, fahrenheit);

        AxisPower* voltage = channelAxis(w.plotter()->graph(0));
        AxisPower* temperature = channelAxis(w.plotter()->graph(1));
        // Channels 4 and 5 are graphs 1 and 2 and share one temperature axis.
        QCOMPARE(channelAxis(w.plotter()->graph(2)), temperature);
        QCOMPARE(voltage->label(), QStringLiteral("Voltage, V"));
        QCOMPARE(voltage->range(), QCPRange(0, 15));
        if (converted) {
            QCOMPARE(temperature->label(), QStringLiteral("Temperature, \u00b0F"));
            QCOMPARE(temperature->range(), QCPRange(-22, 212));
            QCOMPARE(temperature->rangeMin(), -22.0);
            QCOMPARE(temperature->rangeMax(), 212.0);
        } else {
            QCOMPARE(temperature->label(), QStringLiteral("Temperature, \u00b0C"));
            QCOMPARE(temperature->range(), QCPRange(-30, 100));
        }
    }

    void titleText_data()
    {
        QTest::addColumn<bool>("power");
        QTest::addColumn<int>("mask");
        QTest::addColumn<double>("endTime");
        QTest::addColumn<QString>("text");
        // With the same header, the model 500 mode shows 1000 Hz while the logger shows the period
        // followed by the rate in brackets; the double space after "#1," is part of the text.
        QTest::newRow("model 500") << true << 3 << 0.0 << "Channels: #0, #1,  Sample rate: 1000 Hz";
        QTest::newRow("logger") << false << 3 << 0.0 << "Channels: #0, #1,  Sample rate: 10(1.000 kHz)";
        // A nonzero end time adds the measurement time; 0 leaves it out.
        QTest::newRow("with its length")
            << true << 3 << 75.25 << "Channels: #0, #1,  Sample rate: 1000 Hz, Measurement time: 75.25s";
        // A channel mask of 0 gives an empty title even though channels are passed.
        QTest::newRow("no channels") << true << 0 << 0.0 << "";
    }
    void titleText()
    {
        QFETCH(bool, power);
        QFETCH(int, mask);
        QFETCH(double, endTime);
        QFETCH(QString, text);
        Helpers::powerMode = power;
        SwapFileHeader header;
        header.channelMask = quint8(mask);
        header.period = 10;
        QCOMPARE(GLWidget::titleText(header, {0, 1}, endTime), text);
    }

    void titleIsReplaced()
    {
        GLWidget w(new PowerPlot);
        w.addChannels({0});
        w.addTitle();
        // A second addTitle replaces the first title rather than adding another.
        w.addTitle();
        PowerPlot* plot = w.plotter();
        // Finds titles by object name across every item of the plot.
        const auto titles = [plot] {
            QList<QCPAbstractItem*> found;
            for (int i = 0; i < plot->itemCount(); ++i) {
                if (plot->item(i)->objectName() == QLatin1String("measurementTitle"))
                    found << plot->item(i);
            }
            return found;
        };
        QCOMPARE(titles().size(), 1);
        // Others may remove it first; the next title must not trip over that.
        plot->removeItem(titles().first());
        w.addTitle();
        QCOMPARE(titles().size(), 1);
    }

    // The legend sits in a row above the axis rect and takes as many entries
    // per line as the plot's width allows.
    // Lanes: each channel on an axis of its own, in a slice of the plot of
    // its own, top down in channel order, none overlapping; each lane fits
    // its own trace, so small quantities fill their lane; back to shared
    // axes, each unit's axis carries its channels again.
    void lanesGiveEachChannelItsOwnAxis()
    {
        GLWidget w(new PowerPlot);
        PowerPlot* plot = w.plotter();
        // The plot is sized before lanes are set so that each lane has a height in pixels.
        plot->resize(700, 600);
        w.setRecordedModel(SwapFileHeader::kPower500);
        w.addChannels({0, 1, 2, 3, 6});
        QCOMPARE(w.data().size(), 5);
        w.setLanes(true);
        // 13.8 V, 2.5 A, 5.1 V, 0.45 A and 230 V, each a little noisy.
        const double levels[] = {13.8, 2.5, 5.1, 0.45, 230};
        for (int k = 0; k < 5; ++k) {
            for (int i = 0; i <= 100; ++i)
                w.data()[k]->add(QCPGraphData(i * 0.1, levels[k] * (1 + 0.01 * std::sin(i))));
        }
        w.fitLanes();
        plot->replot();

        const QList<AxisPower*> axes = w.valueAxes();
        QCOMPARE(axes.size(), 5);
        QRect above;
        for (int k = 0; k < 5; ++k) {
            ChannelGraph* graph = w.channelGraph(k);
            auto* axis = qobject_cast<AxisPower*>(graph->valueAxis());
            QVERIFY(axis && axis->hasSlice());
            const int channels[] = {0, 1, 2, 3, 6};
            QCOMPARE(axis->channels(), QList<int>() << channels[k]);
            const QCPRange shown = axis->shownRange();
            // Each lane's range holds its level and is narrower than a tenth of it: for 230 V,
            // narrower than 23 V.
            QVERIFY2(shown.contains(levels[k]) && shown.size() < levels[k] * 0.1, qPrintable(toString(shown)));
            // The lane's rectangle is the axis rect cut to the axis's slice.
            const QRect lane = Lanes::sliceRect(plot->axisRect()->rect(), {axis->sliceFrom(), axis->sliceTo()});
            // The trace's values map into its lane.
            QVERIFY(lane.contains(lane.center().x(), int(axis->coordToPixel(levels[k]))));
            // Each lane starts strictly below the one before, in channel order.
            if (k > 0)
                QVERIFY2(lane.top() > above.bottom(), "lanes overlap");
            above = lane;
        }
        // Lane axes stand one above the other at the same place.
        QCOMPARE(axes[0]->offset(), axes[4]->offset());

        w.setLanes(false);
        const QList<AxisPower*> shared = w.valueAxes();
        QCOMPARE(shared.size(), 2);
        // Back on shared axes, the 230 V channel 6 joins the volt axis with 0 and 2.
        QCOMPARE(shared[0]->channels(), (QList<int>{0, 2, 6}));
        QCOMPARE(shared[1]->channels(), (QList<int>{1, 3}));
        for (int k = 0; k < 5; ++k)
            QVERIFY(!qobject_cast<PlotAxis*>(w.channelGraph(k)->valueAxis())->hasSlice());
    }

    // Lanes unless told otherwise when the ranges differ more than tenfold.
    void lanesSuggestedForWidelyDifferentRanges_data()
    {
        QTest::addColumn<QList<double>>("spans");
        QTest::addColumn<bool>("lanes");
        QTest::newRow("one channel") << QList<double>{20} << false;
        // A ratio of exactly ten is not enough: 200 / 20 does not suggest lanes.
        QTest::newRow("tenfold") << QList<double>{20, 200} << false;
        // 300 / 3 is a hundredfold, so lanes are suggested.
        QTest::newRow("more than tenfold") << QList<double>{20, 300, 3} << true;
        // A zero span is ignored, leaving 20 and 30, only 1.5 times apart.
        QTest::newRow("empty spans left out") << QList<double>{0, 20, 30} << false;
    }
    void lanesSuggestedForWidelyDifferentRanges()
    {
        QFETCH(QList<double>, spans);
        QFETCH(bool, lanes);
        QCOMPARE(Lanes::suggested(spans), lanes);
    }

    void legendRowsFollowThePlotWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fewestColumns");
        QTest::addColumn<int>("mostColumns");
        QTest::newRow("wide") << 1600 << 5 << 5;
        QTest::newRow("default window") << 500 << 2 << 4;
        QTest::newRow("narrow") << 150 << 1 << 1;
    }
    void legendRowsFollowThePlotWidth()
    {
        QFETCH(int, width);
        QFETCH(int, fewestColumns);
        QFETCH(int, mostColumns);
        GLWidget w(new PowerPlot);
        PowerPlot* plot = w.plotter();
        // Channels are added at 900 px and the width is changed afterwards, so the legend must
        // follow a later resize.
        plot->resize(900, 500);
        w.addChannels({0, 1, 2, 3, 5});
        plot->resize(width, 500);
        plot->fitLegend();
        plot->replot();

        // Entries in the order of the graphs, line by line.
        QCPLegend* legend = plot->legend;
        const int columns = legend->columnCount();
        QVERIFY2(columns >= fewestColumns && columns <= mostColumns, qPrintable(QString::number(columns)));
        // Rows are the entry count divided by columns, rounded up: 5 entries in 2 columns take 3
        // rows.
        QCOMPARE(legend->rowCount(), (5 + columns - 1) / columns);
        for (int i = 0; i < 5; ++i) {
            QCPAbstractLegendItem* item = legend->itemWithPlottable(plot->graph(i));
            QVERIFY(item);
            // Entries fill row by row: with 2 columns, entry 3 sits in row 1, column 1.
            QCOMPARE(legend->element(i / columns, i % columns), item);
        }
        // The legend row lies wholly above the axis rect.
        QVERIFY(legend->outerRect().bottom() <= plot->axisRect()->outerRect().top());
    }

    void titleWrapsToTheAxisRect()
    {
        GLWidget w(new PowerPlot);
        PowerPlot* plot = w.plotter();
        // At 300 px the title of five channels cannot fit on one line.
        plot->resize(300, 400);
        w.addChannels({0, 1, 2, 3, 5});
        w.addTitle();
        // The title is found as a child object of the plot by its object name.
        auto* title = plot->findChild<QCPItemText*>(QStringLiteral("measurementTitle"));
        QVERIFY(title);
        const QString full = title->text();
        plot->replot();

        const QStringList lines = title->text().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() > 1, qPrintable(title->text()));
        // Joining the lines with spaces gives back the whole text, so wrapping only turns spaces
        // into line breaks.
        QCOMPARE(lines.join(QLatin1Char(' ')), full);
        const QFontMetrics metrics(title->font());
        // Every line fits the axis rect's width in the title's own font.
        for (const QString& line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= plot->axisRect()->width(), qPrintable(line));
    }

    // A page never deletes a recording's file, saved or not: only the
    // user's discard does.
    void destructionKeepsTheFile_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << true;
        QTest::newRow("unsaved") << false;
    }
    void destructionKeepsTheFile()
    {
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Capture 1.tmp"));
        auto* w = new GLWidget(new PowerPlot);
        // The page's swap file creates the file at the path; the page is then deleted with the
        // recording marked saved or unsaved.
        QVERIFY(w->swapFile()->create(path));
        w->recording()->setSaved(saved);
        delete w;
        QVERIFY(QFile::exists(path));
    }

    void configurePlot_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("label");
        QTest::newRow("seconds") << 1 << "Time, sec";
        QTest::newRow("clock") << 2 << "Time";
    }
    void configurePlot()
    {
        QFETCH(int, format);
        QFETCH(QString, label);
        Helpers::timeFormat = format;
        PowerPlot plot;
        GLWidget::configurePlot(&plot, Qt::white);
        PlotAxis* time = plot.timeAxis();
        QCOMPARE(time->label(), label);
        // A fresh plot shows 0..10 s on the time axis.
        QCOMPARE(time->range(), QCPRange(0, 10));
        QCOMPARE(time->labelFont().weight(), QFont::Bold);
        QCOMPARE(time->tickLengthIn(), 8);
        QCOMPARE(time->subTickLengthIn(), 4);
        QCOMPARE(time->labelColor(), QColor(Qt::black));
        // Plottables enter the legend only when they are added explicitly.
        QVERIFY(!plot.autoAddPlottableToLegend());
    }
};

// QTEST_MAIN supplies main and runs every private slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestGLWidget)
#include "tst_glwidget.moc"
