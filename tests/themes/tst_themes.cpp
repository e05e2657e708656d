// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/helpers.h"
#include "support/warnings.h"
#include "widgets/widgethelpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

namespace {

// Everything setAxisColor or setPlotterColor may touch on one axis.
struct AxisColors
{
    // Captured as values, so a snapshot taken before a call can be compared with one taken after
    // it.
    QColor label, tickLabel, tick, subTick, base;
    // Only the width of the tick pen is kept, because setPlotterColor sets it to 2.
    qreal tickWidth;

    // Reads all six values from the axis at construction; the axis must not be null.
    explicit AxisColors(const QCPAxis* a)
        : label(a->labelColor())
        , tickLabel(a->tickLabelColor())
        , tick(a->tickPen().color())
        , subTick(a->subTickPen().color())
        , base(a->basePen().color())
        , tickWidth(a->tickPen().widthF())
    {
    }
    // Every member is compared exactly, the width included, since both sides come from the same
    // pens.
    bool operator==(const AxisColors& o) const
    {
        return label == o.label && tickLabel == o.tickLabel && tick == o.tick && subTick == o.subTick
               && base == o.base && tickWidth == o.tickWidth;
    }
};

QColor backgroundOf(QCustomPlot& plot)
{
    // Renders a 100 by 100 image and reads the pixel at (1, 1), in the top-left corner of the
    // plot.
    return plot.toPixmap(100, 100).toImage().pixelColor(1, 1);
}

} // namespace

// Checks the plot and axis colour helpers, the dark palette, the icon resources and the warning
// box from WidgetHelpers.
class TestThemes : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void setPlotterColor_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("axis");
        // The expected axis colour is the inverse of each background channel, as in
        // PopUp::hintColourFor: 0x20, 0x40, 0x60 gives 0xdf, 0xbf, 0x9f.
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
        QTest::newRow("mixed") << QColor(0x20, 0x40, 0x60) << QColor(0xdf, 0xbf, 0x9f);
    }
    void setPlotterColor()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, axis);
        QCustomPlot plot;
        // Taken before the call, so the comparison below shows the value axis is left as it was.
        const AxisColors valueAxis(plot.yAxis);

        WidgetHelpers::setPlotterColor(&plot, background);

        QCOMPARE(backgroundOf(plot), background);
        const AxisColors time(plot.xAxis);
        QCOMPARE(time.label, axis);
        QCOMPARE(time.tickLabel, axis);
        QCOMPARE(time.tick, axis);
        QCOMPARE(time.subTick, axis);
        QCOMPARE(time.base, axis);
        // setPlotterColor also sets the time axis tick width to 2, which setAxisColor does not do.
        QCOMPARE(time.tickWidth, 2.0);
        QVERIFY(AxisColors(plot.yAxis) == valueAxis);
    }

    void setPlotterColorIgnoresInvalidColor()
    {
        QCustomPlot plot;
        WidgetHelpers::setPlotterColor(&plot, QColor(0x20, 0x40, 0x60));
        const AxisColors before(plot.xAxis);
        const QColor background = backgroundOf(plot);

        // An invalid colour and a null plot must both leave everything unchanged, and the null
        // plot must not crash.
        WidgetHelpers::setPlotterColor(&plot, QColor());
        WidgetHelpers::setPlotterColor(nullptr, Qt::red);

        QVERIFY(AxisColors(plot.xAxis) == before);
        QCOMPARE(backgroundOf(plot), background);
    }

    void setAxisColor()
    {
        QCustomPlot plot;
        // The right axis is used, so the test does not depend on the axes that setPlotterColor
        // changes.
        QCPAxis* axis = plot.axisRect()->axis(QCPAxis::atRight);
        const qreal width = axis->tickPen().widthF();

        WidgetHelpers::setAxisColor(axis, QColor(0x12, 0x34, 0x56));
        const AxisColors after(axis);
        for (const QColor& c : {after.label, after.tickLabel, after.tick, after.subTick, after.base})
            QCOMPARE(c, QColor(0x12, 0x34, 0x56));
        // The tick width is whatever it was before, since setAxisColor changes colours only.
        QCOMPARE(after.tickWidth, width);

        // As with setPlotterColor, an invalid colour or a null axis changes nothing.
        WidgetHelpers::setAxisColor(axis, QColor());
        WidgetHelpers::setAxisColor(nullptr, Qt::red);
        QVERIFY(AxisColors(axis) == after);
    }

    void darkPalette_data()
    {
        QTest::addColumn<QPalette::ColorRole>("role");
        // Light has an invalid normal colour, so only its disabled colour is checked.
        QTest::addColumn<QColor>("normal");    // active and inactive; invalid: not set
        QTest::addColumn<QColor>("disabled");

        const QColor window(53, 53, 53), grey(128, 128, 128), link(42, 130, 218);
        const QColor white(Qt::white), black(Qt::black);
        QTest::newRow("Window") << QPalette::Window << window << window;
        QTest::newRow("WindowText") << QPalette::WindowText << white << grey;
        QTest::newRow("Base") << QPalette::Base << QColor(25, 25, 25) << QColor(25, 25, 25);
        QTest::newRow("AlternateBase") << QPalette::AlternateBase << window << window;
        QTest::newRow("ToolTipBase") << QPalette::ToolTipBase << white << white;
        QTest::newRow("ToolTipText") << QPalette::ToolTipText << black << black;
        QTest::newRow("Text") << QPalette::Text << white << grey;
        QTest::newRow("Button") << QPalette::Button << window << window;
        QTest::newRow("ButtonText") << QPalette::ButtonText << white << grey;
        QTest::newRow("BrightText") << QPalette::BrightText << QColor(Qt::red) << QColor(Qt::red);
        QTest::newRow("Link") << QPalette::Link << link << link;
        QTest::newRow("Highlight") << QPalette::Highlight << link << link;
        QTest::newRow("HighlightedText") << QPalette::HighlightedText << black << black;
        QTest::newRow("Light") << QPalette::Light << QColor() << window;
    }
    void darkPalette()
    {
        QFETCH(QPalette::ColorRole, role);
        QFETCH(QColor, normal);
        QFETCH(QColor, disabled);
        const QPalette palette = WidgetHelpers::darkPalette();

        if (normal.isValid()) {
            QCOMPARE(palette.color(QPalette::Active, role), normal);
            QCOMPARE(palette.color(QPalette::Inactive, role), normal);
            // The brushes must be plain solid colours, not gradients or textures.
            QCOMPARE(palette.brush(QPalette::Active, role).style(), Qt::SolidPattern);
        }
        QCOMPARE(palette.color(QPalette::Disabled, role), disabled);
        QCOMPARE(palette.brush(QPalette::Disabled, role).style(), Qt::SolidPattern);
    }

    void lightThemeRestoresTheFusionPalette()
    {
        // The Fusion style is set first, so the palette saved here is Fusion's.
        QApplication::setStyle(QStringLiteral("fusion"));
        const QPalette fusion = QApplication::palette();

        QApplication::setPalette(WidgetHelpers::darkPalette());
        // A widget built after setPalette takes the dark window colour, 53, 53, 53.
        QCOMPARE(QWidget().palette().color(QPalette::Window), QColor(53, 53, 53));
        QApplication::setPalette(fusion);

        // Restoring the saved palette must bring back Fusion's palette both for the application
        // and for new widgets.
        QCOMPARE(QApplication::palette(), fusion);
        QCOMPARE(QWidget().palette(), fusion);
        // The saved palette equals the style's standard palette, so applying either of them gives
        // the same light theme.
        QCOMPARE(fusion, QApplication::style()->standardPalette());
    }

    void resources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("app icon") << ":/res/ampora.png" << QSize(256, 256);
        QTest::newRow("warning") << ":/res/warning.png" << QSize(64, 64);
        // The play, stop and bullet icons are all 32 by 32 pixels, and the float icons below are
        // 16 by 16.
        for (const char* name : {"play-black", "play-white", "play-gray", "stop-black", "stop-white",
                                 "stop-gray", "bullet_ball_green", "bullet_ball_grey"})
            QTest::newRow(name) << QStringLiteral(":/res/%1.png").arg(QLatin1String(name)) << QSize(32, 32);
        for (const char* name : {"float-black", "float-white"})
            QTest::newRow(name) << QStringLiteral(":/res/%1.png").arg(QLatin1String(name)) << QSize(16, 16);
    }
    void resources()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage image(path);
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
        // The top-left pixel must be fully transparent, so a file that has lost its alpha channel
        // fails this check.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);  // icons sit on a transparent corner
    }

    void warningBox()
    {
        QSize iconSize;
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QTimer inspector;
        // warning() blocks in the box's own event loop, so a timer polls for the modal box and
        // inspects it from within that loop.
        connect(&inspector, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The timer is stopped first so the box is read and clicked only once; the locals it
            // fills are captured by reference and live until the test ends.
            inspector.stop();
            iconSize = box->iconPixmap().size();
            title = box->windowTitle();
            text = box->text();
            buttons = box->standardButtons();
            // Clicking the default button ends the box, so its return value shows which button was
            // the default.
            box->defaultButton()->click();
        });
        inspector.start(10);

        const int pressed = WidgetHelpers::warning(nullptr, QStringLiteral("Save"), QStringLiteral("Save them?"),
                                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                             QMessageBox::No);

        // No was passed as the default, so that is what the box returns.
        QCOMPARE(pressed, int(QMessageBox::No));
        // The icon is 32 by 32 pixels, smaller than the 64 by 64 warning image checked in
        // resources.
        QCOMPARE(iconSize, QSize(32, 32));
        QCOMPARE(title, QStringLiteral("Save"));
        QCOMPARE(text, QStringLiteral("Save them?"));
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    }
};

QTEST_MAIN(TestThemes)
#include "tst_themes.moc"
