// SPDX-License-Identifier: GPL-3.0-or-later
// The conditions dialog and the marker list on a recording of their own.
#include "base/helpers.h"
#include "recording/recording.h"
#include "widgets/conditionsdialog.h"
#include "widgets/markerpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// Both tests need a widget application, so the file ends with QTEST_MAIN. The dialog test needs no
// recording. The panel test starts and finishes its own recording in a temporary directory.
class TestMarkerWidgets : public QObject
{
    Q_OBJECT

private slots:
    // What comes in goes out unchanged, a channel this unit lacks included,
    // and the summary is the command line's text.
    void conditionsDialogKeepsWhatItIsGiven()
    {
        // The dialog must hand back a list equal to this one, so whatever parse makes of these
        // texts is the reference.
        const QList<Condition> given = {*Condition::parse(QStringLiteral("until 1<0.1 for 60"), 0),
                                        *Condition::parse(QStringLiteral("notify,off if 13>8 for 0.02"), 0)};
        // Only channels 0 and 1 are offered, yet the second condition uses channel 13; it must
        // still come back unchanged.
        ConditionsDialog dialog({{0, QStringLiteral("13.8V Voltage")}, {1, QStringLiteral("13.8V Current")}}, given);
        QCOMPARE(dialog.conditions(), given);
        auto* summary = dialog.findChild<QLabel*>(QStringLiteral("conditionsSummary"));
        QCOMPARE(summary->text(), QStringLiteral("Summary: until 1<0.1 for 60; notify,off if 13>8 for 0.02"));

        dialog.findChild<QPushButton*>(QStringLiteral("addCondition"))->click();
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("conditionsTable"));
        QCOMPARE(table->rowCount(), 3);
        // Nothing ticked on a row still marks.
        for (QCheckBox* box : table->cellWidget(2, 4)->findChildren<QCheckBox*>())
            box->setChecked(false);
        // With every box in the action cell cleared, the new row still yields a plain "mark". Its
        // untouched fields read as channel 0 above 0.
        QCOMPARE(dialog.conditions().at(2).text(), QStringLiteral("mark if 0>0"));
        // Removing the first row drops the "until" condition, so the summary now begins with what
        // was the second one.
        table->selectRow(0);
        dialog.findChild<QPushButton*>(QStringLiteral("removeCondition"))->click();
        QCOMPARE(dialog.conditions().size(), 2);
        QVERIFY(summary->text().startsWith(QStringLiteral("Summary: notify,off if 13>8")));
    }

    // Delete and its undo, an edited text, a jump: each reaches the recording.
    void markerListEditsTheRecording()
    {
        // The flag is set before start, as tst_markers does for every test in init.
        Helpers::powerMode = true;
        QTemporaryDir dir;
        Recording recording;
        RunParameters run;
        // At 10 Hz the five samples lie at 0.0 to 0.4 s, so markers at 0.1 and 0.3 fall inside the
        // recording.
        run.rate = 10;
        run.channels = {0};
        QVERIFY(recording.start(run, dir.filePath(QStringLiteral("run.tmp"))));
        recording.addPacket(0, {{0, {1, 2, 3, 4, 5}}});
        QVERIFY(recording.finish(Recording::End::Stopped));
        recording.addMarker(0.1, QStringLiteral("one"));
        recording.addMarker(0.3, QStringLiteral("three"));

        MarkerPanel panel;
        panel.setRecording(&recording);
        auto* table = panel.findChild<QTableWidget*>(QStringLiteral("markerTable"));
        // QTRY_COMPARE waits because the table may be filled after setRecording returns, not
        // within it.
        QTRY_COMPARE(table->rowCount(), 2);
        QSignalSpy jumps(&panel, &MarkerPanel::jumpRequested);
        // The spy's first argument is the clicked marker's time, 0.3 for row 1.
        emit table->cellClicked(1, 1);
        QCOMPARE(jumps.value(0).value(0).toDouble(), 0.3);

        // Setting the item's text is enough for the recording's marker to change; no separate
        // commit step is used.
        table->item(0, 1)->setText(QStringLiteral("load on"));
        QCOMPARE(recording.markers().at(0).text, QStringLiteral("load on"));

        table->selectRow(0);
        panel.findChild<QPushButton*>(QStringLiteral("deleteMarker"))->click();
        QCOMPARE(recording.markers().count(), 1);
        // The recording drops the marker at once, while the table's row count is awaited.
        QTRY_COMPARE(table->rowCount(), 1);
        auto* undo = panel.findChild<QPushButton*>(QStringLiteral("undoMarkerDelete"));
        QVERIFY(undo->isEnabled());
        // Undo restores the deleted marker with its edited text, and the button is disabled again
        // after that one use.
        undo->click();
        QCOMPARE(recording.markers().items(),
                 (QList<Marker>{{0.1, QStringLiteral("load on")}, {0.3, QStringLiteral("three")}}));
        QVERIFY(!undo->isEnabled());

        QSignalSpy spans(&panel, &MarkerPanel::spanRequested);
        QTRY_COMPARE(table->rowCount(), 2);
        // With both rows selected, the span runs from the first marker's time to the last, 0.1 to
        // 0.3.
        table->selectAll();
        panel.findChild<QPushButton*>(QStringLiteral("markerSpan"))->click();
        QCOMPARE(spans.value(0), (QVariantList{0.1, 0.3}));
    }
};

QTEST_MAIN(TestMarkerWidgets)
#include "tst_markerwidgets.moc"
