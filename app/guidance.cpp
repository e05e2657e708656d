// SPDX-License-Identifier: GPL-3.0-or-later
// What a new user is told before knowing the window: the hint on an empty
// tab, the View menu's entries and why Settings waits during a run.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "base/helpers.h"
#include "base/settings.h"
#include "device/hiddevice.h"
#include "plot/glwidget.h"
#include "recording/powerpanel.h"
#include "widgets/centredhint.h"

#include <QActionGroup>
#include <QDockWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QWidgetAction>

void MainWindow::createGuidance()
{
    m_hint = new CentredHint(ui->tabWidget);
    // Queued: the window finishes its own work on these first (a tab filled
    // from a file, a run refused), and the hint follows what then is.
    auto later = [this] { QMetaObject::invokeMethod(this, &MainWindow::updateHint, Qt::QueuedConnection); };
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, later);
    connect(HidDevice::device(), &HidDevice::deviceConnected, this, later);
    connect(HidDevice::device(), &HidDevice::deviceDisconnected, this, later);
    connect(m_powerPanel, &PowerPanel::startPowerLog, this, later);
    connect(this, &MainWindow::changeColorTheme, this, later);

    // The plot's own entries (fit, overview) go above this separator.
    m_viewPlotEnd = m_viewMenu->addSeparator();
    m_viewPlotEnd->setObjectName(QStringLiteral("viewPlotEntriesEnd"));
    // The dock's own toggle action is greyed, as the dock has no close button.
    m_viewPanelAction = m_viewMenu->addAction(QString());
    m_viewPanelAction->setObjectName(QStringLiteral("viewControlPanel"));
    m_viewPanelAction->setCheckable(true);
    connect(m_viewPanelAction, &QAction::toggled, m_dockControl, &QWidget::setVisible);
    // The dock also hides while the window is taken down: no window members here.
    connect(m_dockControl, &QDockWidget::visibilityChanged, m_viewPanelAction,
            [action = m_viewPanelAction, dock = m_dockControl] {
                const QSignalBlocker quiet(action);
                action->setChecked(dock->isVisible());
            });
    m_viewMenu->addSeparator();
    auto* themes = new QActionGroup(this);
    m_viewLightAction = themes->addAction(QString());
    m_viewLightAction->setObjectName(QStringLiteral("viewLightTheme"));
    m_viewDarkAction = themes->addAction(QString());
    m_viewDarkAction->setObjectName(QStringLiteral("viewDarkTheme"));
    for (QAction* theme : themes->actions()) {
        theme->setCheckable(true);
        m_viewMenu->addAction(theme);
    }
    connect(themes, &QActionGroup::triggered, this, [this](QAction* theme) {
        const bool dark = theme == m_viewDarkAction;
        Settings().setDarkColor(dark);
        emit changeColorTheme(dark);
        on_changeColors();
    });
    // The settings dialogs change the theme too.
    connect(this, &MainWindow::changeColorTheme, this,
            [this](bool dark) { (dark ? m_viewDarkAction : m_viewLightAction)->setChecked(true); });
    retranslateGuidance();
}

void MainWindow::retranslateGuidance()
{
    if (!m_hint)
        return;
    if (auto* button = qobject_cast<QToolButton*>(m_viewAction->defaultWidget()))
        button->setText(tr("View"));
    m_viewPanelAction->setText(tr("Control panel"));
    m_viewLightAction->setText(tr("Light theme"));
    m_viewDarkAction->setText(tr("Dark theme"));
    updateHint();
}

void MainWindow::updateHint()
{
    const GLWidget* shown = currentWidget();
    const bool empty = !shown || (!shown->isRunning() && !shown->hasSamples());
    m_hint->setVisible(empty);
    if (!empty)
        return;
    m_hint->setStyleSheet(m_darkColor ? QStringLiteral("color: #b0b0b0") : QStringLiteral("color: #505050"));
    // Says what the title says: a unit that cannot be opened is no missing unit.
    if (HidDevice::device()->isOpen())
        m_hint->setHint(tr("Tick up to five channels and press ▶ to record"));
    else if (m_openFailed)
        m_hint->setHint(tr("A unit is attached but cannot be opened; the status row below says why and how to fix it"));
    else
        m_hint->setHint(tr("Connect a Kelvane Power unit by USB"));
}

bool MainWindow::settingsWaitForRun()
{
    if (!Helpers::isMeasuring)
        return false;
    showStatusMessage(tr("Settings can't be opened during a recording: stop it with ■ first."), 5000);
    return true;
}
