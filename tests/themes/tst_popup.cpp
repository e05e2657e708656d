// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/popup.h"
#include "support/warnings.h"

#include <QApplication>
#include <QLabel>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace {

// Long enough that a test never sees the fade-out by accident.
constexpr int kNeverMs = 600000;
// Longer than the 150 ms fade-in, so the full opacity lasts a while.
constexpr int kShortShowMs = 500;
// Fade-in, a short show time and the one-second fade-out, with room to spare.
constexpr int kFadeDeadlineMs = 10000;

} // namespace

// Checks PopUp's fade-in and fade-out timing, where it is placed beside the pointer, its input
// pass-through and the colours it picks for text.
class TestPopUp : public QObject
{
    Q_OBJECT

private slots:
    // init runs before each test function, so the warning check is set up again for every test.
    void init() { failOnUnexpectedWarnings(); }
    void fadesInAndIgnoresHideWhileShown()
    {
        PopUp popup;
        popup.setShowTime(kNeverMs);
        popup.show();
        QVERIFY(popup.isVisible());
        // The show time never runs out, so opacity stays at 1.0 once the fade-in ends; a hide()
        // during that time must leave the popup visible.
        QTRY_COMPARE_WITH_TIMEOUT(popup.getPopupOpacity(), 1.0f, kFadeDeadlineMs);
        QCOMPARE(popup.windowOpacity(), 1.0);

        popup.hide();
        QVERIFY(popup.isVisible());
    }

    void fadesOutAfterTheShowTime()
    {
        PopUp popup;
        popup.setShowTime(kShortShowMs);
        popup.show();
        QTRY_COMPARE_WITH_TIMEOUT(popup.getPopupOpacity(), 1.0f, kFadeDeadlineMs);
        // Once the 500 ms show time has passed, the popup fades out and hides itself, and its
        // opacity ends at exactly zero.
        QTRY_VERIFY_WITH_TIMEOUT(!popup.isVisible(), kFadeDeadlineMs);
        QCOMPARE(popup.getPopupOpacity(), 0.0f);
    }

    void newTextDuringFadeOutFadesInAgain()
    {
        PopUp popup;
        popup.setShowTime(kShortShowMs);
        // Setting text alone shows the popup; no show() call is needed.
        popup.setPopupText(QStringLiteral("first"));
        QTRY_COMPARE_WITH_TIMEOUT(popup.getPopupOpacity(), 1.0f, kFadeDeadlineMs);
        // An opacity below 0.9 after the full value means the fade-out has begun.
        QTRY_VERIFY_WITH_TIMEOUT(popup.getPopupOpacity() < 0.9f, kFadeDeadlineMs);

        // The long show time is set before the new text so that the second showing does not fade
        // out while it is checked.
        popup.setShowTime(kNeverMs);
        popup.setPopupText(QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(popup.getPopupOpacity(), 1.0f, kFadeDeadlineMs);
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.getPopupText(), QStringLiteral("second"));
    }

    // Beside the pointer, never under it, also at the screen's far corner.
    void textAppearsBesideThePointer_data()
    {
        QTest::addColumn<bool>("farCorner");
        QTest::newRow("middle") << false;
        QTest::newRow("bottom right corner") << true;
    }
    void textAppearsBesideThePointer()
    {
        QFETCH(bool, farCorner);
        PopUp popup;
        popup.setShowTime(kNeverMs);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // Three pixels inside the bottom-right corner, where the popup has to move away from its
        // usual side to stay on screen.
        QCursor::setPos(farCorner ? screen.bottomRight() - QPoint(3, 3) : QPoint(200, 150));
        popup.setPopupText(QStringLiteral("#0: 1.25 V"));
        // The frame, grown by 8 px on every side, must still miss the pointer, so at least 8 px
        // lie between them.
        QVERIFY(!popup.frameGeometry().adjusted(-8, -8, 8, 8).contains(QCursor::pos()));
        QVERIFY(screen.contains(popup.frameGeometry()));
        QCOMPARE(popup.getPopupText(), QStringLiteral("#0: 1.25 V"));
        QVERIFY(popup.isVisible());
    }

    // Presses and drags go to the plot underneath.
    void pointerPassesThrough()
    {
        PopUp popup;
        // Both the widget attribute and the window flag are required.
        QVERIFY(popup.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(popup.windowFlags().testFlag(Qt::WindowTransparentForInput));
    }

    void textColourStyle()
    {
        PopUp popup;
        popup.setTextColour(QStringLiteral("#000000"));
        // The exact sheet: the given colour followed by fixed margins of 6 px at top and bottom
        // and 10 px at left and right.
        QCOMPARE(popup.findChild<QLabel*>()->styleSheet(),
                 QStringLiteral("QLabel { color : #000000;margin-top: 6px;margin-bottom: 6px;"
                                "margin-left: 10px;margin-right: 10px; }"));
    }

    void hintColour_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("hint");
        // Each channel is 255 minus the background's, so 0x20, 0x40, 0x60 gives 0xdf, 0xbf, 0x9f;
        // an invalid colour gives black.
        QTest::newRow("white chart") << QColor(Qt::white) << "#000000";
        QTest::newRow("black chart") << QColor(Qt::black) << "#ffffff";
        QTest::newRow("mixed") << QColor(0x20, 0x40, 0x60) << "#dfbf9f";
        QTest::newRow("not a colour") << QColor() << "#000000";
    }
    void hintColour()
    {
        QFETCH(QColor, background);
        QFETCH(QString, hint);
        QCOMPARE(PopUp::hintColourFor(background), hint);
    }
};

// Widgets are built here, so a full QApplication is needed.
QTEST_MAIN(TestPopUp)
#include "tst_popup.moc"
