// SPDX-License-Identifier: GPL-3.0-or-later
// A tab's series and its recording file meet here: which points become
// records, how read records land in the series, and the progress window
// that lets the user cancel a load.
#include "base/helpers.h"
#include "recording/progressdialog.h"
#include "recording/readprogress.h"
#include "recording/seriesrecords.h"
#include "recording/swapfile.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The offscreen platform notes every window it shows; anything else fails.
const QRegularExpression kUnexpectedWarning(QStringLiteral("^(?!This plugin does not support propagateSizeHints).*"));

// Builds a series from parallel lists. The loop runs over values only, so times may be longer and
// the extra times are ignored; the third series in recordsStopAtTheShortestSeries relies on this.
Series seriesOf(const QList<double>& times, const QList<double>& values)
{
    Series s = makeSeries();
    for (int i = 0; i < values.size(); ++i)
        insertPoint(*s, times.at(i), values.at(i));
    return s;
}

// A 2-channel model 500 recording: 60 s at 10 Hz, channel c holding 100 * c + k.
bool writeSixtySeconds(const QString& path)
{
    // The model 500 flag is set before create so the file is made for that unit; init clears it
    // again before every test.
    Helpers::powerMode = true;
    SwapFile swap;
    if (!swap.create(path))
        return false;
    // Mask 0x03 has bits 0 and 1 set, one per channel. A period of 1000 gives 10 Hz, matching the
    // k / 10.0 times below.
    swap.setHeader(2, 0x03, false, 1000, false);
    Records records(2);
    // 600 records from 0.0 to 59.9 s. Channel 0 holds k and channel 1 holds 100 + k, so any value
    // read back tells which record it came from.
    for (int k = 0; k < 600; ++k) {
        const double values[] = {double(k), 100.0 + k};
        records.addRecord(k / 10.0, values, 2);
    }
    const bool ok = swap.append(records);
    swap.close();
    return ok;
}

} // namespace

class TestSeriesRecords : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The offscreen platform prints a propagateSizeHints note whenever a window is shown;
        // every other warning fails the test.
        QTest::failOnWarning(kUnexpectedWarning);
        // Both unit flags are process-wide and some tests set them, so each test starts with them
        // cleared.
        Helpers::powerMode = false;
        Helpers::power600Mode = false;
    }

    void recordsStopAtTheShortestSeries()
    {
        const QList<double> times = {0.0, 0.5, 1.0, 1.5, 2.0};
        const SeriesList series = {
            seriesOf(times, {1.0, 2.0, 0.5, -2.0, 1.0}),
            seriesOf(times, {2.0, 0.5, -2.0, 1.0, 2.0}),
            seriesOf(times, {-2.0, 1.0, 2.0, 0.5}),
        };
        // The third series has 4 points, so only 4 records come out although the others have 5.
        // With ByPosition, series k fills value k.
        const Records records = recordsOfSeries(series, 3, {0, 1, 13}, SeriesIndexing::ByPosition);
        QCOMPARE(records.count(), 4);
        // Record 3 is at 1.5. Value 0 is the first series' fourth point, -2.0, and value 2 is the
        // third series' fourth point, 0.5.
        QCOMPARE(records.time(3), 1.5);
        QCOMPARE(records.value(3, 0), -2.0);
        QCOMPARE(records.value(3, 2), 0.5);
    }

    void recordsKeepTheirWidth_data()
    {
        QTest::addColumn<int>("channelCount");
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<QList<double>>("first");
        // More values than the mask names: the rest stay zero.
        QTest::newRow("count above the mask") << 3 << QList<int>{0, 1} << QList<double>{1.0, 2.0, 0.0};
        // A series the file does not record is left out.
        QTest::newRow("extra series") << 1 << QList<int>{0} << QList<double>{1.0};
    }

    void recordsKeepTheirWidth()
    {
        QFETCH(int, channelCount);
        QFETCH(QList<int>, order);
        QFETCH(QList<double>, first);
        const SeriesList series = {seriesOf({0.0, 0.1}, {1, 3}), seriesOf({0.0, 0.1}, {2, 4})};
        // The width follows channelCount, not the number of series nor the length of order.
        const Records records = recordsOfSeries(series, channelCount, order, SeriesIndexing::ByPosition);
        QCOMPARE(records.values(), channelCount);
        QCOMPARE(records.count(), 2);
        // First record, at 0.0: the two series give 1 and 2, and a slot with no series stays 0.0.
        for (int k = 0; k < channelCount; ++k)
            QCOMPARE(records.value(0, k), first.at(k));
    }

    void missingSeriesGiveNoRecords()
    {
        const SeriesList series = {seriesOf({0.0}, {1.0})};
        // Two channels are asked for but only one series exists, so nothing is produced rather
        // than records with a gap.
        QVERIFY(recordsOfSeries(series, 2, {0, 1}, SeriesIndexing::ByPosition).isEmpty());
    }

    void loggerSeriesAreTakenByChannelNumber()
    {
        const QList<double> times = {0.0, 0.5};
        const SeriesList series = {
            seriesOf(times, {1.0, 2.0}),
            seriesOf({0.0}, {2.0}), // channel 1 is not recorded
            seriesOf(times, {-2.0, 0.5}),
        };
        // ByChannel uses each order entry as an index into the list, so values come from series 0
        // and 2, and the short series 1 does not limit the count.
        const Records records = recordsOfSeries(series, 2, {0, 2}, SeriesIndexing::ByChannel);
        QCOMPARE(records.count(), 2);
        QCOMPARE(records.value(1, 0), 2.0);
        QCOMPARE(records.value(1, 1), 0.5);

        const SeriesList back = {makeSeries(), makeSeries(), makeSeries()};
        SeriesSink sink(back, {0, 2}, SeriesIndexing::ByChannel);
        // The data holds time then values, three doubles per record here, so offset 4 is record
        // 1's first value, 2.0, followed by 0.5.
        sink.addRecord(records.time(1), records.data() + 4, 2);
        QCOMPARE(back[0]->size(), 1);
        QVERIFY(back[1]->isEmpty());
        QCOMPARE(back[2]->constBegin()->value, 0.5);
    }

    // A window read merges into what is in memory: a point at a time the file
    // has is replaced, one outside the window stays.
    void windowMergesWithExistingPoints()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rec.ampora"));
        QVERIFY(writeSixtySeconds(path));
        SwapFile swap;
        Records loaded(2);
        // Opens the file and loads its first 10 seconds; readRange below works on the opened file
        // and its channel order.
        QVERIFY(swap.read(path, 10, loaded));

        // Series 0 has points at 2.0, inside the window, and 40.0, outside it; series 1 has a
        // point only at 2.0. All hold -1, so a kept point is easy to spot.
        const SeriesList series = {seriesOf({2.0, 40.0}, {-1, -1}), seriesOf({2.0}, {-1})};
        SeriesSink sink(series, swap.channelOrder(), SeriesIndexing::ByPosition);
        QVERIFY(swap.readRange(3, 10, sink));
        // Center 3 with width 10 gives 0.0 to 10.0, 101 records. The point at 2.0 is replaced and
        // the one at 40.0 is kept: 102 for series 0 and 101 for series 1.
        QCOMPARE(series[0]->size(), 102);
        QCOMPARE(series[1]->size(), 101);
        // At 2.0 the file's record k = 20 wins: channel 0 holds 20 and channel 1 holds 120.
        QCOMPARE(series[0]->findBegin(2.0, false)->value, 20.0);
        QCOMPARE(series[1]->findBegin(2.0, false)->value, 120.0);
        QCOMPARE((series[0]->constEnd() - 1)->key, 40.0);
        QCOMPARE((series[0]->constEnd() - 1)->value, -1.0);
    }

    void closeButtonCancelsALoad()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("rec.ampora"));
        QVERIFY(writeSixtySeconds(path));
        SwapFile swap;
        ReadProgress progress(&swap);
        swap.setFeedback(&progress);
        // A zero-time shot fires only when events are processed. The test relies on read
        // processing them while its dialog is visible, then clicks the dialog's close button.
        QTimer::singleShot(0, this, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ProgressDialog*>(widget);
                if (dialog && dialog->isVisible())
                    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
            }
        });
        const SeriesList series = {makeSeries(), makeSeries()};
        SeriesSink sink(series, {}, SeriesIndexing::ByPosition);
        QVERIFY(!swap.read(path, 10, sink));
        QVERIFY(swap.aborted());
        QVERIFY(series[0]->isEmpty());
        // Once read returns, the dialog is gone from the top-level widgets.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<ProgressDialog*>(widget));
    }
};

QTEST_MAIN(TestSeriesRecords)
#include "tst_seriesrecords.moc"
