// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/colorsagent.h"
#include "base/helpers.h"
#include "app/popup.h"
#include "base/settings.h"
#include "base/translations.h"
#include "device/hiddevice.h"
#include "plot/glwidget.h"
#include "protocol/deviceinfo.h"
#include "protocol/packet.h"
#include "protocol/powerunit.h"
#include "recording/marqueelabel.h"
#include "recording/overcurrent.h"
#include "recording/powerpanel.h"
#include "settings/optionsdialog.h"
#include "settings/optionsdialog500.h"
#include "updates/downloader.h"
#include "updates/updater.h"
#include "widgets/elidedlabel.h"
#include "widgets/noticearea.h"
#include "widgets/widgethelpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QWidgetAction>
#include <qcustomplot.h>

namespace {
// The timer is single-shot, so each start gives at most one replot, whatever the sample rate.
constexpr int kReplotPeriodMs = 33; // about 30 frames a second, whatever the sample rate
// One day: 24 × 60 × 60 × 1000 milliseconds.
constexpr qint64 kNoticeIntervalMs = 86400000; // one day
// This is the index of the "Custom" entry, the fifth item added in createToolbar. It must stay in
// step with the order of items there.
constexpr int kCustomTimeItem = 4;
// This is the item data of the ∞ entry, and so the value of m_timeLimit when no limit is chosen.
constexpr int kNoTimeLimit = -1;
// These style sheets are applied to the whole application in on_changeColorTheme. They differ only
// in the colour of the dock's float icon.
const char kDockStyleDark[] = "QDockWidget {border: 1px; titlebar-normal-icon: url(:/res/float-white.png);}";
const char kDockStyleLight[] = "QDockWidget {border: 1px; titlebar-normal-icon: url(:/res/float-black.png);}";

// A fixed spacer keeps at least its width. An expanding one may shrink to nothing. resize gives
// only the starting size.
QWidget* spacer(QSizePolicy::Policy horizontal, int width, int height)
{
    auto* widget = new QWidget;
    widget->setSizePolicy(horizontal, QSizePolicy::Preferred);
    widget->resize(width, height);
    widget->setMinimumWidth(horizontal == QSizePolicy::Fixed ? width : 0);
    widget->show();
    return widget;
}
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    m_popup = new PopUp(this);
    ui = new Ui_MainWindow;
    setWindowFlags(windowFlags() | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);

    // The light theme returns to this palette, so take it after "fusion".
    QApplication::setStyle(QStringLiteral("fusion"));
    // The palette is captured before the style is changed again below, so it is the "fusion"
    // palette.
    m_defaultPalette = QApplication::palette();

    ui->setupUi(this);
    createDock();
    retitle(UnitState::Unknown);

    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::on_currentTabChanged);
    auto* escape = new QShortcut(QKeySequence(QStringLiteral("Esc")), this);
    // Esc stops a run from anywhere in the window, through the same slot as the stop button.
    connect(escape, &QShortcut::activated, this, &MainWindow::on_stopButton);
    // The window owns both translators and deletes them in its destructor. They must exist before
    // loadLanguage runs below.
    m_translator = new QTranslator;
    m_qtTranslator = new QTranslator;

    QTabBar* tabBar = ui->tabWidget->tabBar();
    connect(ui->tabWidget, &QTabWidget::tabCloseRequested, this, &MainWindow::on_closeTab);
    tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tabBar, &QWidget::customContextMenuRequested, this, &MainWindow::on_contextMenuRequested);
    connect(tabBar, &QTabBar::tabBarDoubleClicked, this, &MainWindow::on_closeTab);

    Settings settings;
    QApplication::setStyle(QStringLiteral("Windows"));

    HidDevice* hid = HidDevice::device(this);
    connect(hid, &HidDevice::deviceConnected, this, &MainWindow::on_deviceConnected);
    connect(hid, &HidDevice::deviceDisconnected, this, &MainWindow::on_deviceDisconnected);
    connect(hid, &HidDevice::packetReceived, this, &MainWindow::on_packetReceived);
    connect(hid, &HidDevice::deviceOpenFailed, this, &MainWindow::on_deviceOpenFailed);

    connect(this, &MainWindow::changeColorTheme, this, &MainWindow::on_changeColorTheme);

    createStatusRow();
    m_popup->setBackColour(QColor(0, 0, 0, 0));
    m_popup->setBorderColour(QColor(0, 0, 0, 0));
    setBriefHintColor();

    m_dockControl->hide();
    m_marquee->hide();
    m_readoutLabel->hide();
    m_popup->hide();

    // The order matters. createToolbar builds m_viewMenu, m_viewAction and the export menu, and
    // createGuidance then adds its entries to that menu and uses the dock made by createDock.
    createToolbar();
    createMenuBar();
    createGuidance();
    createPlotViewEntries();
    createMarkerEntries();
    // The marquee's parent is the row built in createStatusRow, so the whole row, with readout and
    // lost-samples label, sits on the permanent right side.
    statusBar()->addPermanentWidget(m_marquee->parentWidget(), 0);

    // m_stopConfirm is single-shot: once started, it calls stopUnanswered a single time after
    // kStopAnswerMs.
    m_stopConfirm.setSingleShot(true);
    m_stopConfirm.setInterval(kStopAnswerMs);
    connect(&m_stopConfirm, &QTimer::timeout, this, &MainWindow::stopUnanswered);
    m_replotTimer.setSingleShot(true);
    m_replotTimer.setInterval(kReplotPeriodMs);
    connect(&m_replotTimer, &QTimer::timeout, this, &MainWindow::replotNow);

    settings.beginGroup(QStringLiteral("Options"));
    const bool dark = settings.value(QStringLiteral("dark-color"), false).toBool();
    // Until a language is chosen, the system's own is taken when there is a translation for it.
    const int systemLanguage = Settings::languageCodes().indexOf(QLocale::system().name().section(QLatin1Char('_'), 0, 0));
    m_language = settings.value(QStringLiteral("language"), qMax(systemLanguage, 0)).toInt();
    const bool nativeTime = settings.value(QStringLiteral("native-time"), false).toBool();
    settings.endGroup();
    // A value of 2 means the native time format and 1 means seconds; on_timeFormatChanged and
    // retranslate test for 2.
    Helpers::timeFormat = nativeTime ? 2 : 1;
    // value() with a default covers a stored index outside the list, which falls back to the first
    // language.
    loadLanguage(Settings::languageCodes().value(m_language, Settings::languageCodes().first()));

    restoreLayout();

    // This emit runs on_changeColorTheme, connected above, and the theme handlers from
    // createGuidance, which check the matching View entry.
    emit changeColorTheme(dark);
    on_changeColors();

    m_updater = new Updater(this);
    connect(m_updater, &Updater::newSWAvailable, this, &MainWindow::on_newSWAvailable);
    connect(m_updater, &Updater::newFWAvailable, this, &MainWindow::on_newFWAvailable);
    // Each enableMeasurement starts an update check for the serial stored from the unit.
    connect(this, &MainWindow::enableMeasurement, this, [this] { m_updater->on_deviceConnected(storedSerial()); });
    repaint();
}

// A running recording is stopped while the device object still exists to carry logStop. The device
// is deleted only after that.
MainWindow::~MainWindow()
{
    if (Recording* recording = runningRecording()) {
        sendCommand(PowerUnit::logStop());
        recording->finish(Recording::End::Closed);
    }
    delete HidDevice::device();
    delete m_optionsDialog;
    // The layout is stored before ui is deleted, while the dock still gives its area and geometry.
    storeLayout();
    disconnect();
    delete ui;
    delete m_translator;
    delete m_qtTranslator;
}

void MainWindow::createDock()
{
    m_dockControl = new QDockWidget(tr("Control"), this);
    m_dockControl->setObjectName(QStringLiteral("dockControl"));
    // Made without a parent: the dock's layout then adopts it as a child,
    // dropping the panel's own tool-window type.
    m_powerPanel = new PowerPanel;
    m_dockControl->setWidget(m_powerPanel);
    m_dockControl->setWindowTitle(QString());
    m_dockControl->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // The dock cannot be closed by its own button; the View menu's control-panel entry shows and
    // hides it.
    m_dockControl->setFeatures(m_dockControl->features() & ~QDockWidget::DockWidgetClosable);
    addDockWidget(Qt::RightDockWidgetArea, m_dockControl);
    // The dock starts hidden; restoreLayout later sets its stored visibility.
    m_dockControl->hide();
    setDockNestingEnabled(true);
}

void MainWindow::createStatusRow()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    m_marquee = new MarqueeLabel(row);
    QFont marqueeFont;
    marqueeFont.setPointSize(14);
    m_marquee->setFont(marqueeFont);
    m_marquee->hide();
    layout->addWidget(m_marquee);

    m_warningButton = new QPushButton(QIcon(QStringLiteral(":/res/warning.png")), QString(), row);
    m_warningButton->hide();
    connect(m_warningButton, &QPushButton::clicked, this, &MainWindow::hideStatusWarning);
    layout->addWidget(m_warningButton);

    m_readoutLabel = new QLabel(row);
    m_readoutLabel->setObjectName(QStringLiteral("readoutLabel"));
    QFont readoutFont = m_readoutLabel->font();
    readoutFont.setPointSize(10);
    m_readoutLabel->setFont(readoutFont);
    m_readoutLabel->setStyleSheet(QStringLiteral("QLabel {border: 0; }"));
    layout->addWidget(m_readoutLabel);
    m_lostLabel = new QLabel(row);
    m_lostLabel->setObjectName(QStringLiteral("lostSamplesLabel"));
    m_lostLabel->setStyleSheet(QStringLiteral("QLabel { color: #e02020; border: 0; }"));
    m_lostLabel->hide();
    layout->addWidget(m_lostLabel);
    layout->addStrut(0);

    // Left of the permanent row, with all the width it leaves.
    m_notices = new NoticeArea(this);
    statusBar()->addWidget(m_notices, 1);

    // The over-current text is translated once, when the row is built, and loaded into the
    // marquee.
    QByteArray document = MarqueeLabel::overCurrentDocument(tr("Attention! The current has exceeded 1A."));
    m_marquee->load(document);
}

void MainWindow::restoreLayout()
{
    Settings settings;
    restoreGeometry(settings.mainGeometry());
    restoreState(settings.mainState());

    settings.beginGroup(QStringLiteral("Control"));
    // Any stored area other than Right docks on the left, which is also the default when nothing
    // is stored.
    const auto area = static_cast<Qt::DockWidgetArea>(
        settings.value(QStringLiteral("dock-area"), int(Qt::LeftDockWidgetArea)).toInt());
    const bool floating = settings.value(QStringLiteral("floating"), false).toBool();
    const QRect geometry = settings.value(QStringLiteral("dock-geometry"), QRect()).toRect();
    const bool visible = settings.value(QStringLiteral("visible"), true).toBool();
    settings.endGroup();

    addDockWidget(area == Qt::RightDockWidgetArea ? Qt::RightDockWidgetArea : Qt::LeftDockWidgetArea,
                  m_dockControl);
    m_dockControl->setFloating(floating);
    // The stored geometry is applied only to a floating dock; a docked one takes its place from
    // the restored state.
    if (floating)
        m_dockControl->setGeometry(geometry);
    m_dockControl->setVisible(visible);
}

void MainWindow::storeLayout()
{
    Settings settings;
    settings.setMainLayout(saveGeometry(), saveState());
    settings.beginGroup(QStringLiteral("Control"));
    settings.setValue(QStringLiteral("dock-area"), int(dockWidgetArea(m_dockControl)));
    settings.setValue(QStringLiteral("dock-geometry"), m_dockControl->geometry());
    settings.setValue(QStringLiteral("floating"), m_dockControl->isFloating());
    settings.endGroup();
    // The language index is stored with the layout as well as when it is chosen in a dialog.
    settings.setValue(QStringLiteral("Options/language"), m_language);
}

void MainWindow::createToolbar()
{
    Settings settings;
    // The stored index may be out of range; it is clamped to the items when applied below.
    const int timeIndex = settings.timeLengthIndex();
    const int customSeconds = settings.customTimeLength();

    m_actionSave = ui->toolBar->addAction(tr("Save"));
    connect(m_actionSave, &QAction::triggered, this, &MainWindow::on_actionSave);
    m_actionOpen = ui->toolBar->addAction(tr("Open"));
    connect(m_actionOpen, &QAction::triggered, this, &MainWindow::on_actionLoad);

    m_viewMenu = new QMenu(tr("View"), this);
    auto* viewButton = new QToolButton(this);
    viewButton->setMenu(m_viewMenu);
    viewButton->setPopupMode(QToolButton::InstantPopup);
    viewButton->setText(tr("View"));
    m_viewAction = new QWidgetAction(this);
    m_viewAction->setDefaultWidget(viewButton);
    m_viewAction->setText(tr("View"));
    ui->toolBar->addAction(m_viewAction);

    createExportMenu();

    m_actionSettings = ui->toolBar->addAction(tr("Settings"));
    connect(m_actionSettings, &QAction::triggered, this, &MainWindow::on_actionSettings);

    ui->toolBar->addWidget(spacer(QSizePolicy::Expanding, 0, 0));
    ui->toolBar->addWidget(spacer(QSizePolicy::Fixed, 8, 32));
    ui->toolBar->addWidget(spacer(QSizePolicy::Expanding, 8, 32));
    ui->toolBar->addWidget(spacer(QSizePolicy::Expanding, 164, 32));

    const QString timeTip = tr("Stop measurements after the specified number of seconds");
    m_timeLabel = new ElidedLabel(tr("Time limit, s"), this);
    m_timeLabelAction = ui->toolBar->addWidget(m_timeLabel);
    m_timeLabelAction->setToolTip(timeTip);

    m_timeCombo = new QComboBox(this);
    m_timeCombo->setObjectName(QStringLiteral("timeLimitCombo"));
    m_timeCombo->addItem(QStringLiteral("10"), 10);
    m_timeCombo->addItem(QStringLiteral("100"), 100);
    m_timeCombo->addItem(QStringLiteral("1000"), 1000);
    m_timeCombo->addItem(QString(QChar(0x221E)), kNoTimeLimit);
    // The custom entry carries the stored number of seconds as its data and shows it in its text.
    m_timeCombo->addItem(tr("Custom: ") + QString::number(customSeconds), customSeconds);
    m_timeCombo->setCurrentIndex(qBound(0, timeIndex, m_timeCombo->count() - 1));
    m_timeCombo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // As wide as the numbers: the toolbar needs its room in longer languages.
    m_timeCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_timeCombo->setMinimumContentsLength(4);
    m_timeCombo->setToolTip(timeTip);
    // m_timeLimit is the current item's data in seconds, or kNoTimeLimit for ∞.
    m_timeLimit = m_timeCombo->currentData().toInt();
    // activated fires only on user choice, not on setCurrentIndex above.
    connect(m_timeCombo, &QComboBox::activated, this, &MainWindow::on_comboboxTimeAcivated);
    ui->toolBar->addWidget(m_timeCombo);

    ui->toolBar->addWidget(spacer(QSizePolicy::Expanding, 164, 32));
    auto* zoom = new QToolButton(this);
    zoom->setObjectName(QStringLiteral("zoomButton"));
    connect(zoom, &QToolButton::clicked, this, &MainWindow::on_zoom);
    ui->toolBar->addWidget(zoom);
    m_autoscaleButton = new QToolButton(this);
    m_autoscaleButton->setObjectName(QStringLiteral("autoscaleButton"));
    connect(m_autoscaleButton, &QToolButton::clicked, this, &MainWindow::on_autoscale);
    ui->toolBar->addWidget(m_autoscaleButton);
    ui->toolBar->addWidget(spacer(QSizePolicy::Expanding, 64, 32));
}

void MainWindow::on_comboboxTimeAcivated(int index)
{
    if (index == kCustomTimeItem) {
        // The dialog starts at the current custom value and accepts 1 to INT_MAX seconds. If it is
        // cancelled, the custom value and m_timeLimit are left as they were.
        bool confirmed = false;
        const int value = QInputDialog::getInt(this, tr("Enter value"), tr("Time limit, s"),
                                               m_timeCombo->itemData(index).toInt(), 1, 2147483647, 1,
                                               &confirmed);
        if (confirmed) {
            m_timeLimit = value;
            Settings().setCustomTimeLength(value);
            m_timeCombo->setItemData(index, value);
            m_timeCombo->setItemText(index, tr("Custom: ") + QString::number(value));
        }
    } else {
        m_timeLimit = m_timeCombo->itemData(index).toInt();
    }
    // The chosen index is stored even when the custom dialog was cancelled.
    Settings().setTimeLengthIndex(index);
}

GLWidget* MainWindow::currentWidget() const
{
    // This is null when there is no tab or the page is not a GLWidget.
    return qobject_cast<GLWidget*>(ui->tabWidget->currentWidget());
}

QCustomPlot* MainWindow::plotter() const
{
    GLWidget* widget = currentWidget();
    return widget ? widget->plotter() : nullptr;
}

// A run goes on in its own tab whatever tab is shown.
void MainWindow::on_currentTabChanged(int index)
{
    // The index is -1 once the last tab is gone, and then there is no plot to update.
    if (index != -1) {
        on_timeFormatChanged();
        showEmptyReadout();
        syncLanesEntry();
    }
}

void MainWindow::on_contextMenuRequested(const QPoint& pos)
{
    QTabBar* tabBar = ui->tabWidget->tabBar();
    // For tabs 0 to 4 and a click on tab 2, "left" closes 0 and 1 and "right" closes 3 and 4.
    const int under = tabBar->tabAt(pos);
    QMenu menu(this);
    QAction* left = menu.addAction(tr("Close tabs to the left"));
    QAction* right = menu.addAction(tr("Close tabs to the right"));
    QAction* all = menu.addAction(tr("Close all tabs"));
    QAction* chosen = menu.exec(tabBar->mapToGlobal(pos));
    // The page list is taken after the modal menu has closed.
    const QList<GLWidget*> shown = pages();
    if (chosen == left)
        closeTabs(shown.mid(0, under));
    else if (chosen == right)
        closeTabs(shown.mid(under + 1));
    else if (chosen == all)
        closeTabs(shown);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open whenever closeAllTabs returns false.
    if (closeAllTabs())
        event->accept();
    else
        event->ignore();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        const QString name = QLocale::system().name();
        // The region is cut off, so "pt_BR" gives "pt". A name without '_' is passed whole,
        // because lastIndexOf gives -1 and left(-1) returns everything.
        loadLanguage(name.left(name.lastIndexOf(QLatin1Char('_'))));
    } else if (event->type() == QEvent::LanguageChange) {
        ui->toolBar->setWindowTitle(tr("toolBar"));
    }
}

QString MainWindow::storedSerial()
{
    // The serial is zero-padded to nine decimal digits, so 12345 becomes "000012345".
    return QStringLiteral("%1").arg(DeviceInfo::stored().serialNumber(), 9, 10, QLatin1Char('0'));
}

bool MainWindow::loadLanguage(const QString& code)
{
    const bool loaded = Translations::load(*m_translator, *m_qtTranslator, code);
    // When the translation fails to load, locale formatting falls back to English.
    Translations::useLocaleOf(loaded ? code : QStringLiteral("en"));
    QCoreApplication::installTranslator(m_qtTranslator);
    // The application translator is installed last, so Qt searches it before the Qt translator.
    QCoreApplication::installTranslator(m_translator);
    // Every part of the window that has its own text is retranslated, and the title is rebuilt
    // from the remembered unit state.
    retranslate();
    retranslateGuidance();
    retranslateExport();
    retranslatePlotViewEntries();
    retranslateMenuBar();
    retitle(m_unitState);
    m_dockControl->setWindowTitle(tr("Control"));
    m_powerPanel->on_translate();
    on_changeColors();
    return loaded;
}

void MainWindow::retitle(UnitState state)
{
    // The state is kept so that loadLanguage can rebuild the title in a new language.
    m_unitState = state;
    const QString name = QCoreApplication::applicationName();
    switch (state) {
    case UnitState::Unknown:
        setWindowTitle(name);
        break;
    case UnitState::Connected:
        setWindowTitle(tr(" %1 connected")
                           .arg(Helpers::power600Mode ? QStringLiteral("Kelvane Power 600")
                                                      : QStringLiteral("Kelvane Power 500")));
        break;
    case UnitState::Absent:
        setWindowTitle(name + tr(" - no device connected"));
        break;
    case UnitState::CannotOpen:
        setWindowTitle(name + tr(" - unit found but cannot be opened"));
        break;
    }
}

void MainWindow::retranslate()
{
    ui->toolBar->setWindowTitle(tr("toolBar"));
    // Before createToolbar has run, only the toolbar title exists to translate.
    if (!m_actionSave)
        return;
    m_actionSave->setText(tr("Save"));
    m_actionOpen->setText(tr("Open"));
    m_actionSettings->setText(tr("Settings"));
    m_viewMenu->setTitle(tr("View"));
    m_viewAction->setText(tr("View"));
    m_timeLabel->setText(tr("Time limit, s"));
    if (auto* zoom = findChild<QToolButton*>(QStringLiteral("zoomButton")))
        zoom->setText(tr("Zoom 1:1"));
    m_autoscaleButton->setText(tr("Autoscale"));
    m_autoscaleButton->setToolTip(
        tr("Fit the value axes to the data shown. Double-click a value axis to fit only that one"));
    // The custom entry's text is rebuilt from its data, so the chosen seconds survive a language
    // change.
    m_timeCombo->setItemText(kCustomTimeItem,
                             tr("Custom: ") + QString::number(m_timeCombo->itemData(kCustomTimeItem).toInt()));
    if (QCustomPlot* plot = plotter())
        plot->xAxis->setLabel(Helpers::timeFormat == 2 ? tr("Time: ") : tr("Time, sec: "));
    retranslateMarkerEntries();
}

void MainWindow::showStatusMessage(const QString& text, int timeoutMs)
{
    m_notices->show(text, NoticeArea::Severity::Info, timeoutMs);
}

void MainWindow::showStatusError(const QString& text, int timeoutMs)
{
    m_notices->show(text, NoticeArea::Severity::Error, timeoutMs);
}

void MainWindow::showNoticeOncePerDay(const char* key, const QString& text)
{
    Settings settings;
    // Each key has its own time under "Update/". A key never stored reads 0, so the first notice
    // always shows.
    const QString path = QStringLiteral("Update/") + QLatin1String(key);
    const qint64 last = settings.value(path, 0).toLongLong();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The notice shows only once more than a day has passed, and the time is stored only when it
    // is shown.
    if (now - last <= kNoticeIntervalMs)
        return;
    showStatusError(text, 10000);
    settings.setValue(path, now);
}

// A failed check, asked for or automatic, shows until a check succeeds.
void MainWindow::showUpdateCheck(const Downloader* answer, bool firmware)
{
    if (!answer)
        return;
    if (answer->error().isEmpty()) {
        // A successful check removes the earlier update notice, if one is still shown.
        m_notices->clear(m_updateNotice);
        return;
    }
    // Not over a notice that matters more (a unit that cannot be opened).
    if (!m_notices->text().isEmpty() && m_notices->severity() != NoticeArea::Severity::Info)
        return;
    // This selects between an unusable answer and an unreachable server for the wording.
    const bool unreadable = answer->failure() == Downloader::kUnreadableAnswer;
    m_updateNotice = m_notices->show(
        [firmware, unreadable, error = answer->error()] {
            const QString what = firmware ? tr("The check for new firmware failed:") : tr("The check for new software failed:");
            const QString why = unreadable ? tr("the update server answered, but the answer could not be used: %1")
                                           : tr("the update server could not be reached: %1");
            return what + QLatin1Char(' ') + why.arg(error);
        },
        NoticeArea::Severity::Warning);
}

void MainWindow::on_newSWAvailable(bool _available)
{
    // The check's own outcome is shown before any availability notice.
    showUpdateCheck(m_updater->softwareDownloader(), false);
    if (_available)
        showNoticeOncePerDay("sw_notify_time", tr("A new software version is available. Go to Settings to update."));
}

void MainWindow::on_newFWAvailable(bool _available)
{
    showUpdateCheck(m_updater->firmwareDownloader(), true);
    if (_available)
        showNoticeOncePerDay("fw_notify_time", tr("A new firmware version is available. Go to Settings to update."));
}

void MainWindow::on_timeFormatChanged()
{
    QCustomPlot* plot = plotter();
    if (!plot)
        return;
    // With the native format the label drops ", sec".
    plot->xAxis->setLabel(Helpers::timeFormat == 2 ? tr("Time") : tr("Time, sec"));
    if (Helpers::loggerMode())
        plot->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::on_actionSettings()
{
    // Settings stay closed while a recording runs; the helper has already told the user why.
    if (settingsWaitForRun())
        return;
    // In power mode the other dialog is opened, and this kept dialog is left untouched.
    if (Helpers::powerMode) {
        on_actionSettings500();
        return;
    }
    // A dialog kept from before the unit was plugged in has no page for it.
    if (m_optionsDialog && !m_optionsDialog->hasSettingsPage() && HidDevice::device()->isOpen()) {
        delete m_optionsDialog;
        m_optionsDialog = nullptr;
    }
    if (!m_optionsDialog) {
        // The dialog is kept and reused between openings, so its connections are made only when it
        // is created.
        m_optionsDialog = new OptionsDialog(m_updater, this);
        connectOptionsDialog(m_optionsDialog);
    }
    // This dialog asks for the block itself once the status shows the unit answers.
    runOptionsDialog(m_optionsDialog, PowerPacket::statusRequest());
}

void MainWindow::on_actionSettings500()
{
    if (settingsWaitForRun())
        return;
    // One dialog per opening; its connections go with it.
    OptionsDialog500 dialog(m_updater, this);
    connectOptionsDialog(&dialog);
    runOptionsDialog(&dialog, PowerPacket::settingsRequest());
}

void MainWindow::connectOptionsDialog(OptionsDialogBase* dialog)
{
    connect(dialog, &OptionsDialogBase::languageChanged, this, [this](int index) {
        m_language = index;
        // Kept at once: a program ended otherwise than by its window keeps the choice too.
        Settings().setValue(QStringLiteral("Options/language"), index);
        loadLanguage(Settings::languageCodes().value(index, Settings::languageCodes().first()));
    });
    connect(dialog, &OptionsDialogBase::timeFormatChanged, this, &MainWindow::on_timeFormatChanged);
    connect(dialog, &OptionsDialogBase::changeColorTheme, this, &MainWindow::on_changeColorTheme);
    connect(dialog, &OptionsDialogBase::changeColors, this, &MainWindow::on_changeColors);
    // Unit information that arrives while a dialog exists is passed to it to fill its firmware
    // fields.
    connect(this, &MainWindow::deviceInfoReceved, dialog, &OptionsDialogBase::fillFWInfo);
    connect(dialog, &OptionsDialogBase::checkSWUpdates, m_updater, &Updater::on_checkUpdatesSW);
    connect(dialog, &OptionsDialogBase::checkFWUpdates, this, [this] { m_updater->on_checkUpdatesFW(storedSerial()); });
    connect(m_updater, &Updater::newSWAvailable, dialog, &OptionsDialogBase::on_newSWAvailable);
    connect(m_updater, &Updater::newFWAvailable, dialog, &OptionsDialogBase::on_newFWAvailable);
    connect(m_powerPanel, &PowerPanel::paketReceived, dialog, &OptionsDialogBase::on_paketReceived);
    connect(m_powerPanel, &PowerPanel::paketDataReceived, dialog, &OptionsDialogBase::on_paketDataReceived);
}

void MainWindow::runOptionsDialog(OptionsDialogBase* dialog, const PowerPacket& request)
{
    dialog->setLanguages(Settings::languageNames(), m_language);
    // The request is sent before exec, so the unit's answer can reach the dialog while it is open.
    sendPowerRequest(request);
    dialog->exec();
    // Once the modal dialog closes, settings are synced and the plot is redrawn with whatever
    // changed.
    Settings().sync();
    if (QCustomPlot* plot = plotter())
        plot->replot(QCustomPlot::rpQueuedReplot);
}

void MainWindow::on_changeColorTheme(bool dark)
{
    m_darkColor = dark;
    m_notices->setDark(dark);
    if (dark) {
        // The light theme goes back to the palette captured in the constructor.
        QApplication::setPalette(WidgetHelpers::darkPalette());
        qApp->setStyleSheet(QLatin1String(kDockStyleDark));
    } else {
        QApplication::setPalette(m_defaultPalette);
        qApp->setStyleSheet(QLatin1String(kDockStyleLight));
    }
    statusBar()->setStyleSheet(QStringLiteral("QStatusBar::item { border: 0px; } QStatusBar::QLabel { border: 0px; } "));
    m_powerPanel->on_changeColorTheme(dark);
}

void MainWindow::on_changeColors()
{
    ColorsAgent agent(m_darkColor);
    // The third colour table gives the read-out colours, one for each of the three channel values.
    const ColorsTable& mouse = agent.table().at(2);
    const QString font = QStringLiteral("<font color=%1>");
    // The format keeps %1 to %3 for the channel values and %4 for the time, each in its own
    // colour.
    m_readoutFormat = font.arg(mouse.color(0).name()) + QStringLiteral("%1 ")
                      + font.arg(mouse.color(1).name()) + QStringLiteral("%2 ")
                      + font.arg(mouse.color(2).name()) + QStringLiteral("%3 ")
                      + font.arg(QLatin1String(m_darkColor ? "white" : "black")) + tr("Time: ")
                      + QStringLiteral("%4 ");
    // During a measurement the read-out is left as it is; it is reset only when idle.
    if (!Helpers::isMeasuring)
        showEmptyReadout();
    QCustomPlot* plot = plotter();
    if (!plot)
        return;
    // Channel colours do not depend on the theme, so traces and read-outs agree after a switch.
    WidgetHelpers::setPlotterColor(plot, agent.background());
    // currentWidget is not null here, because plotter() returned a plot.
    currentWidget()->applyColours();
    currentWidget()->update();
}

void MainWindow::setBriefHintColor()
{
    if (!m_popup)
        return;
    // The hint colour comes from the stored chart background, white when nothing is stored.
    const QColor background(Settings().value(QStringLiteral("Settings/chart-background"), QStringLiteral("#ffffff")).toString());
    m_popup->setTextColour(PopUp::hintColourFor(background));
}

void MainWindow::showStatusWarning()
{
    m_marquee->show();
    m_warningButton->show();
}

void MainWindow::hideStatusWarning()
{
    // Setting an empty list clears the marquee's text before it hides, and the over-current state
    // is hidden too.
    QList<MarqueeString> none;
    m_marquee->setStrings(none);
    m_marquee->hide();
    m_warningButton->hide();
    OverCurrent::instance()->hideOverCurrent();
}

void MainWindow::enableToolbar(bool enable, bool keepOpenAndSettings)
{
    m_actionSave->setEnabled(enable);
    // Open and Settings can stay usable while Save and the time limit are disabled.
    m_actionOpen->setEnabled(enable || keepOpenAndSettings);
    m_actionSettings->setEnabled(enable || keepOpenAndSettings);
    m_timeLabelAction->setEnabled(enable);
    m_timeLabel->setEnabled(enable);
    m_timeCombo->setEnabled(enable);
}
