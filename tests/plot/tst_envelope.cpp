// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/channelgraph.h"
#include "plot/glwidget.h"
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/recordingview.h"
#include "support/recordingbytes.h"
#include "support/warnings.h"

#include <QBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// 1000 Hz for 1600 s: wider than the file is read for an exact envelope,
// so the whole recording is drawn from the summary.
constexpr int kRecords = 1600000;
constexpr double kRate = 1000;
constexpr int kSinePeriod = 3001; // records; not a divisor of any column

// Channel 0 falls from 20 to 0 over the recording; channel 1 is a sine.
double valueOf(int channel, qint64 k)
{
    if (channel == 0)
        return 20.0 - 20.0 * double(k) / kRecords;
    return 2.5 + 2.0 * std::sin(2 * M_PI * double(k) / kSinePeriod);
}

QByteArray recording()
{
    RecordingFixture fixture;
    fixture.kind = 1;
    fixture.channels = QList<int>() << 0 << 1;
    fixture.period = 10;
    QByteArray bytes = fixture.header();
    const int start = int(bytes.size());
    bytes.resize(start + kRecords * 24);
    for (int k = 0; k < kRecords; ++k) {
        putDouble(bytes, start + k * 24, k / kRate);
        putDouble(bytes, start + k * 24 + 8, valueOf(0, k));
        putDouble(bytes, start + k * 24 + 16, valueOf(1, k));
    }
    return bytes;
}

struct Extremes
{
    double min = INFINITY;
    double max = -INFINITY;
    double sum = 0;
    qint64 count = 0;
};

// The records of channel between records first and last (clamped), as the
// fixture made them.
Extremes recordsBetween(int channel, qint64 first, qint64 last)
{
    Extremes e;
    for (qint64 k = std::max<qint64>(first, 0); k <= std::min<qint64>(last, kRecords - 1); ++k) {
        const double v = valueOf(channel, k);
        e.min = std::min(e.min, v);
        e.max = std::max(e.max, v);
        e.sum += v;
        ++e.count;
    }
    return e;
}

} // namespace

class TestEnvelope : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(writeBytes(path(), recording()));
        auto* layout = new QVBoxLayout(&m_tab);
        m_tab.setPlotter(m_plot);
        layout->addWidget(m_plot);
        m_tab.setRecordedModel(1);
        m_tab.addChannels({0, 1});
        m_tab.setLanes(false);
        m_tab.resize(900, 600);
        m_tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_tab));
        QVERIFY(m_tab.loadRecording(path(), 10));
        QTRY_VERIFY_WITH_TIMEOUT(m_tab.view()->summaryReady(), 60000);
    }
    void init() { failOnUnexpectedWarnings(); }

    // Spans as a share of the widest that is drawn from records; 0 is the
    // whole recording. Every drawn column holds the band of exactly the
    // records whose times fall in it: a falling ramp is no sawtooth, a sine
    // no wider than it is. From the summary a column may reach up to one
    // of its buckets into its neighbours, never further.
    void columnsHoldTheirRecords_data()
    {
        QTest::addColumn<double>("share");
        QTest::addColumn<bool>("envelope");
        QTest::addColumn<bool>("exact");
        QTest::newRow("records, half the raw limit") << 0.5 << false << true;
        QTest::newRow("records, just below the limit") << 0.95 << false << true;
        QTest::newRow("envelope, just above the limit") << 1.1 << true << true;
        QTest::newRow("envelope, twice the limit") << 2.0 << true << true;
        QTest::newRow("envelope from the summary, all") << 0.0 << true << false;
    }
    void columnsHoldTheirRecords()
    {
        QFETCH(double, share);
        QFETCH(bool, envelope);
        QFETCH(bool, exact);
        const double rawSpan = double(RecordingView::kRawRecordsPerPixel) * std::max(m_plot->axisRect()->width(), 600)
                               / kRate;
        if (share > 0)
            m_tab.view()->show(300.123, rawSpan * share);
        else
            m_tab.view()->fitAll();
        m_tab.view()->refresh();
        m_plot->replot();
        QCOMPARE(m_tab.view()->showsEnvelope(), envelope);

        const QCPRange keys = m_plot->timeAxis()->range();
        const int width = m_plot->axisRect()->width();
        const double scale = width / keys.size();
        const qint64 slack = exact ? 0 : 1024;
        // The records of each column, bucketed the way the axis maps times to pixels.
        QVector<qint64> firsts(width, -1);
        QVector<qint64> lasts(width, -1);
        for (qint64 k = std::max<qint64>(0, qint64(keys.lower * kRate) - 1);
             k <= std::min<qint64>(kRecords - 1, qint64(keys.upper * kRate) + 1); ++k) {
            const double x = std::floor((k / kRate - keys.lower) * scale);
            if (x < 0 || x >= width)
                continue;
            if (firsts[int(x)] < 0)
                firsts[int(x)] = k;
            lasts[int(x)] = k;
        }
        for (int channel = 0; channel < 2; ++channel) {
            const ChannelGraph* graph = m_tab.channelGraph(channel);
            QVERIFY(graph);
            const QVector<EnvelopeColumn> columns = graph->columns();
            QCOMPARE(columns.size(), width);
            int drawn = 0;
            for (int x = 0; x < width; ++x) {
                const qint64 first = firsts[x];
                const qint64 last = firsts[x] < 0 ? -2 : lasts[x];
                const Extremes own = recordsBetween(channel, first, last);
                const EnvelopeColumn& c = columns[x];
                if (own.count == 0 && exact) {
                    QCOMPARE(c.count, 0);
                    continue;
                }
                if (own.count == 0)
                    continue;
                QVERIFY2(c.count > 0, qPrintable(QStringLiteral("column %1 of channel %2 empty").arg(x).arg(channel)));
                ++drawn;
                const Extremes reach = recordsBetween(channel, first - slack, last + slack);
                const QString where = QStringLiteral("channel %1 column %2: band %3..%4, records %5..%6")
                                          .arg(channel).arg(x).arg(c.min, 0, 'g', 12).arg(c.max, 0, 'g', 12)
                                          .arg(own.min, 0, 'g', 12).arg(own.max, 0, 'g', 12);
                QVERIFY2(c.min <= own.min + 1e-9 && c.max >= own.max - 1e-9, qPrintable(where));
                QVERIFY2(c.min >= reach.min - 1e-9 && c.max <= reach.max + 1e-9, qPrintable(where));
                QVERIFY2(c.mean() >= c.min - 1e-9 && c.mean() <= c.max + 1e-9, qPrintable(where));
                if (exact)
                    QVERIFY2(std::abs(c.mean() - own.sum / double(own.count)) < 1e-9, qPrintable(where));
            }
            QVERIFY(drawn > width * 9 / 10);
        }
    }

    // The read-out under the pointer names a record, in either mode: its
    // time and values are those of the record nearest the pointer.
    void hoverReadsRecords_data()
    {
        QTest::addColumn<double>("share");
        QTest::newRow("records") << 0.5;
        QTest::newRow("envelope") << 3.0;
        QTest::newRow("envelope from the summary") << 0.0;
    }
    void hoverReadsRecords()
    {
        QFETCH(double, share);
        const double rawSpan = double(RecordingView::kRawRecordsPerPixel) * std::max(m_plot->axisRect()->width(), 600)
                               / kRate;
        if (share > 0)
            m_tab.view()->show(500, rawSpan * share);
        else
            m_tab.view()->fitAll();
        m_tab.view()->refresh();
        m_plot->replot();
        QCOMPARE(m_tab.view()->showsEnvelope(), share != 0.5);
        for (double t : {m_plot->timeAxis()->range().center() + 0.0004, m_plot->timeAxis()->pixelToCoord(m_plot->axisRect()->left() + 37)}) {
            double time = -1;
            QList<double> values;
            QVERIFY(m_tab.recordAt(t, &time, &values));
            const qint64 k = std::llround(t * kRate);
            QCOMPARE(time, k / kRate);
            QCOMPARE(values.size(), 2);
            QCOMPARE(values[0], valueOf(0, k));
            QCOMPARE(values[1], valueOf(1, k));
        }
    }

private:
    QString path() const { return m_dir.filePath(QStringLiteral("envelope.ampora")); }
    QTemporaryDir m_dir;
    GLWidget m_tab;
    PowerPlot* m_plot = new PowerPlot(&m_tab);
};

QTEST_MAIN(TestEnvelope)
#include "tst_envelope.moc"
