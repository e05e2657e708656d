// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/glwidget.h"
#include "plot/navigationbar.h"
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/recordingview.h"
#include "recording/recording.h"
#include "rangetext.h"
#include "support/recordingbytes.h"
#include "support/warnings.h"

#include <QBoxLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A model 500 recording of channels 0 and 1 at 1000 Hz, 400 s long: more
// records than a plot shows raw, so its whole is drawn from the summary.
constexpr int kRecords = 400000;
constexpr double kEnd = (kRecords - 1) / 1000.0;

struct Tab
{
    GLWidget tab;
    PowerPlot* plot = new PowerPlot(&tab);

    // With a summary folder of its own the test waits for what it needs.
    explicit Tab(const QString& path, const QString& summaries = {})
    {
        auto* layout = new QVBoxLayout(&tab);
        tab.setPlotter(plot);
        layout->addWidget(plot);
        layout->addWidget(tab.createNavigationBar());
        tab.setRecordedModel(1);
        tab.addChannels({0, 1});
        tab.resize(900, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        if (!summaries.isEmpty())
            tab.recording()->setSummaryFolder(summaries);
        QVERIFY(tab.loadRecording(path, 10));
        if (summaries.isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(tab.view()->summaryReady(), 20000);
    }

    RecordingView* view() { return tab.view(); }
    QCPRange range() const { return plot->timeAxis()->range(); }
    // What the series hold must cover what is shown.
    bool covered()
    {
        view()->refresh();
        const QCPRange held = tab.timeRange();
        return held.lower <= range().lower + 0.002 && held.upper >= range().upper - 0.002;
    }
};

bool near(const QCPRange& a, const QCPRange& b)
{
    return qAbs(a.lower - b.lower) < 1e-6 && qAbs(a.upper - b.upper) < 1e-6;
}

} // namespace

class TestRecordingView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        RecordingFixture fixture;
        fixture.kind = 1;
        fixture.channels = QList<int>() << 0 << 1;
        fixture.period = 10;
        QVERIFY(writeBytes(path(), fixture.bytes(kRecords)));
    }
    void init() { failOnUnexpectedWarnings(); }

    void parseTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("seconds");
        QTest::newRow("seconds") << "90" << true << 90.0;
        QTest::newRow("decimals") << "90.5" << true << 90.5;
        QTest::newRow("decimal comma") << "1,5" << true << 1.5;
        QTest::newRow("with unit") << " 90 s " << true << 90.0;
        QTest::newRow("minutes") << "1:30" << true << 90.0;
        QTest::newRow("hours") << "1:02:03.5" << true << 3723.5;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("words") << "soon" << false << 0.0;
        QTest::newRow("four parts") << "1:2:3:4" << false << 0.0;
        QTest::newRow("negative") << "-5" << false << 0.0;
    }
    void parseTime()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, seconds);
        double parsed = -1;
        QCOMPARE(NavigationBar::parseTime(text, &parsed), valid);
        if (valid)
            QCOMPARE(parsed, seconds);
    }

    // From a 10 s view at 100..110 s: every move keeps the span and stays
    // inside the recording; zooms change only the span.
    void moves_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<double>("argument");
        QTest::addColumn<QCPRange>("result");
        QTest::newRow("a tenth on") << "pan" << 0.1 << QCPRange(101, 111);
        QTest::newRow("a span back") << "pan" << -1.0 << QCPRange(90, 100);
        QTest::newRow("far past the start") << "pan" << -50.0 << QCPRange(0, 10);
        QTest::newRow("far past the end") << "pan" << 50.0 << QCPRange(kEnd - 10, kEnd);
        QTest::newRow("to the start") << "start" << 0.0 << QCPRange(0, 10);
        QTest::newRow("to the end") << "end" << 0.0 << QCPRange(kEnd - 10, kEnd);
        QTest::newRow("go to") << "goto" << 200.0 << QCPRange(195, 205);
        QTest::newRow("go to before the start") << "goto" << 2.0 << QCPRange(0, 10);
        QTest::newRow("zoom out about the centre") << "zoom" << 2.0 << QCPRange(95, 115);
        QTest::newRow("zoom in about the centre") << "zoom" << 0.5 << QCPRange(102.5, 107.5);
        QTest::newRow("zoom out past the whole") << "zoom" << 1000.0 << QCPRange(0, kEnd);
        QTest::newRow("fit all") << "fit" << 0.0 << QCPRange(0, kEnd);
    }
    void moves()
    {
        QFETCH(QString, move);
        QFETCH(double, argument);
        QFETCH(QCPRange, result);
        Tab t(path());
        t.view()->show(100, 10);
        if (move == QLatin1String("pan"))
            t.view()->pan(argument);
        else if (move == QLatin1String("start"))
            t.view()->toStart();
        else if (move == QLatin1String("end"))
            t.view()->toEnd();
        else if (move == QLatin1String("goto"))
            t.view()->goTo(argument);
        else if (move == QLatin1String("zoom"))
            t.view()->zoomAtCentre(argument);
        else
            t.view()->fitAll();
        QVERIFY2(near(t.range(), result), toString(t.range()));
        QVERIFY(t.covered());
    }

    // Records where they fit, envelopes where they would not, records again
    // once zoomed back in; what memory holds stays bounded by the view.
    void envelopeBeyondWhatFitsRaw()
    {
        Tab t(path());
        QVERIFY(t.covered());
        QVERIFY(!t.view()->showsEnvelope());
        t.view()->fitAll();
        QVERIFY(t.covered());
        QVERIFY(t.view()->showsEnvelope());
        QVERIFY(t.tab.data().first()->size() < 20000);
        t.view()->show(300, 10);
        QVERIFY(t.covered());
        QVERIFY(!t.view()->showsEnvelope());
        QVERIFY(t.tab.data().first()->size() <= 20 * 1000 + 2);
    }

    // Until its summary is built a recording can be widened only as far as
    // its records fit on the screen.
    void widestSpanWaitsForTheSummary()
    {
        Tab t(path());
        const double whole = t.view()->maxSpan();
        QCOMPARE(whole, kEnd);
        t.tab.recording()->buildSummary();
        QVERIFY(t.view()->maxSpan() < kEnd);
        QVERIFY(t.view()->maxSpan() >= 60);
        QTRY_VERIFY_WITH_TIMEOUT(t.view()->summaryReady(), 20000);
        QCOMPARE(t.view()->maxSpan(), kEnd);
    }

    // The first open builds the summary and keeps it; the next shows the
    // whole recording at once, from the kept summary.
    void nextOpenFitsAllAtOnce()
    {
        QTemporaryDir summaries;
        {
            Tab first(path(), summaries.path());
            QSignalSpy kept(first.tab.recording(), &Recording::summaryKept);
            QVERIFY(!first.view()->summaryReady());
            QVERIFY(kept.wait(20000));
            QCOMPARE(kept.first().first().toBool(), true);
        }
        Tab next(path(), summaries.path());
        QVERIFY(next.view()->summaryReady());
        QCOMPARE(next.view()->buildPercent(), -1);
        next.view()->fitAll();
        next.view()->refresh();
        QVERIFY(next.view()->showsEnvelope());
        QVERIFY(near(next.range(), QCPRange(0, kEnd)));
        QVERIFY(!next.tab.data().first()->isEmpty());
    }

private:
    QString path() const { return m_dir.filePath(QStringLiteral("view.ampora")); }
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestRecordingView)
#include "tst_recordingview.moc"
