// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's markers and the conditions of its runs: the marker list,
// the key that marks, the conditions dialog, and what a met condition does.
#include "app/mainwindow.h"
#include "ui_mainwindow.h"

#include "app/popup.h"
#include "base/helpers.h"
#include "base/settings.h"
#include "plot/glwidget.h"
#include "plot/plotaxis.h"
#include "plot/powerplot.h"
#include "plot/recordingview.h"
#include "plot/timecursors.h"
#include "protocol/channelinfo.h"
#include "protocol/powerchannels.h"
#include "protocol/powerunit.h"
#include "widgets/conditionsdialog.h"
#include "widgets/markerpanel.h"
#include "widgets/noticearea.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolBar>

#include <cmath>

namespace {
// How long the desktop shows a notification of a condition.
constexpr int kNotificationMs = 10000;
} // namespace

void MainWindow::createMarkerEntries()
{
    // The conditions are read from the settings here and written back unchanged by
    // setRunConditions at the end, once the actions that show their summary exist. m_popup,
    // m_viewMenu and m_helpMenu must already be built before this runs.
    m_conditions = Condition::fromTexts(Settings().runConditions());
    m_popup->setObjectName(QStringLiteral("popup"));

    m_markerPanel = new MarkerPanel;
    m_markerDock = new QDockWidget(this);
    m_markerDock->setObjectName(QStringLiteral("dockMarkers"));
    m_markerDock->setWidget(m_markerPanel);
    m_markerDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    addDockWidget(Qt::RightDockWidgetArea, m_markerDock);
    m_markerDock->hide();
    // One toggle action serves both the View menu and the Run menu, so both show the same checked
    // state.
    QAction* toggle = m_markerDock->toggleViewAction();
    toggle->setObjectName(QStringLiteral("viewMarkers"));
    m_viewMenu->addAction(toggle);

    connect(m_markerPanel, &MarkerPanel::addRequested, this, [this] { addMarker(); });
    // A jump is skipped while the shown tab is still running.
    connect(m_markerPanel, &MarkerPanel::jumpRequested, this, [this](double time) {
        GLWidget* widget = currentWidget();
        if (widget && widget->view() && !widget->isRunning())
            widget->view()->goTo(time);
    });
    // The span becomes cursor A at from and the second cursor at to; the cursors are shown first
    // so the new positions are visible.
    connect(m_markerPanel, &MarkerPanel::spanRequested, this, [this](double from, double to) {
        GLWidget* widget = currentWidget();
        if (!widget || !widget->cursors())
            return;
        widget->cursors()->setShown(true);
        widget->cursors()->setPosition(0, from);
        widget->cursors()->setPosition(1, to);
    });
    // Keeps the marker list on the recording of whichever tab is shown.
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &MainWindow::showMarkersOf);

    // A menu of their own: the toolbar has no room left in longer languages.
    m_runMenu = new QMenu(this);
    m_runMenu->setObjectName(QStringLiteral("menuRun"));
    menuBar()->insertMenu(m_helpMenu->menuAction(), m_runMenu);
    m_markAction = m_runMenu->addAction(QString(), this, [this] { addMarker(); });
    m_markAction->setObjectName(QStringLiteral("markAction"));
    // A bare M key, with no modifier.
    m_markAction->setShortcut(QKeySequence(Qt::Key_M));
    m_conditionsAction = m_runMenu->addAction(QString(), this, &MainWindow::editConditions);
    m_conditionsAction->setObjectName(QStringLiteral("conditionsAction"));
    m_runMenu->addSeparator();
    m_runMenu->addAction(toggle);
    retranslateMarkerEntries();
    setRunConditions(m_conditions);
    showMarkersOf(ui->tabWidget->currentIndex());
}

void MainWindow::retranslateMarkerEntries()
{
    // Retranslation can come before createMarkerEntries has built the menu; nothing exists to
    // retitle then.
    if (!m_runMenu)
        return;
    m_runMenu->setTitle(tr("&Run"));
    m_markAction->setText(tr("&Mark"));
    m_markAction->setToolTip(tr("Marks the newest sample during a run, else the cursor A, the pointer or the "
                                "middle of the view"));
    m_conditionsAction->setText(tr("&Conditions…"));
    m_markerDock->setWindowTitle(tr("Markers"));
    m_markerDock->toggleViewAction()->setText(tr("Markers"));
    // Run again only to rebuild the conditions tooltip in the new language.
    setRunConditions(m_conditions);
}

void MainWindow::showMarkersOf(int index)
{
    // The cast gives null for index -1 or for a page that is not a GLWidget, and the panel is then
    // cleared.
    auto* widget = qobject_cast<GLWidget*>(ui->tabWidget->widget(index));
    m_markerPanel->setRecording(widget ? widget->recording() : nullptr);
}

void MainWindow::setRunConditions(const QList<Condition>& conditions)
{
    m_conditions = conditions;
    // Every change is stored at once, so the next start loads the same conditions.
    Settings().setRunConditions(Condition::texts(conditions));
    const QString summary = Condition::summary(conditions);
    m_conditionsAction->setToolTip(summary.isEmpty() ? tr("Conditions checked on every sample of the next run: none")
                                                     : tr("Conditions of the next run: %1").arg(summary));
}

void MainWindow::editConditions()
{
    QList<QPair<int, QString>> channels;
    const bool model600 = Helpers::power600Mode;
    // The 600 model offers 14 channels, the other 8; each is paired with its index for the dialog.
    for (int channel = 0; channel < (model600 ? 14 : 8); ++channel)
        channels << qMakePair(channel, powerChannelInfo(model600, channel).name());
    ConditionsDialog dialog(channels, m_conditions, this);
    // A cancelled dialog leaves the conditions as they were.
    if (dialog.exec() == QDialog::Accepted)
        setRunConditions(dialog.conditions());
}

bool MainWindow::addMarker(const QString& text)
{
    // A running recording takes precedence over whatever tab is shown.
    Recording* recording = runningRecording();
    double time = 0;
    if (recording) {
        // The newest sample: the one that just arrived.
        time = std::max(0.0, recording->duration() - 1.0 / std::max(1, recording->run().rate));
    } else {
        GLWidget* widget = currentWidget();
        // No marker on a tab without data; the caller learns this from false.
        if (!widget || widget->recording()->state() == Recording::State::Empty || widget->isEmpty())
            return false;
        recording = widget->recording();
        PowerPlot* plot = widget->plotter();
        const QPoint pointer = plot->mapFromGlobal(QCursor::pos());
        // Order of choice: cursor A if shown, then the pointer if it lies inside the plot's axis
        // rect, else the middle of the visible time range.
        if (widget->cursors() && widget->cursors()->isShown())
            time = widget->cursors()->position(0);
        else if (plot->axisRect()->rect().contains(pointer))
            time = plot->timeAxis()->pixelToCoord(pointer.x());
        else
            time = plot->timeAxis()->range().center();
        double nearest = time;
        QList<double> values;
        // Snaps to the time of the nearest record when one is found; otherwise the raw time is
        // kept.
        if (widget->recordAt(time, &nearest, &values))
            time = nearest;
    }
    // Blank or whitespace-only text takes the next number: with two markers already, "Marker 3".
    // Other text is used untrimmed.
    const QString label = text.trimmed().isEmpty() ? tr("Marker %1").arg(recording->markers().count() + 1) : text;
    recording->addMarker(time, label);
    showStatusMessage(tr("Marked %1 at %2").arg(label, Helpers::timeToString(time, true, 3)), 5000);
    return true;
}

// In the handler of the packet whose sample met the condition: the output
// goes off before anything else is done.
void MainWindow::conditionMet(const Condition& condition, double time, double value)
{
    // The output command goes out before any text or notification is built.
    if (condition.actions & Condition::OutputOff)
        sendCommand(PowerUnit::outputSwitch(false));
    const QString when = Helpers::timeToString(time, true, 3);
    QString text = tr("Condition %1 met at %2 (value %3).").arg(condition.text(), when).arg(value);
    if (condition.actions & Condition::OutputOff)
        text += QLatin1Char(' ') + tr("The output was switched off.");
    showStatusMessage(text, 10000);
    // Only the Notify action raises the pop-up and the desktop notification; the status message is
    // shown either way.
    if (condition.actions & Condition::Notify) {
        m_popup->setPopupText(text);
        m_popup->show();
        notifyDesktop(text);
    }
}

// Through the desktop's notification service; a desktop without one has the
// window's pop-up only.
void MainWindow::notifyDesktop(const QString& text)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The Notify arguments follow the desktop notification standard: application name, 0 to ask
    // for a new notification rather than replacing one, icon name, summary, body, no actions, no
    // hints, and the expiry in milliseconds.
    message << QApplication::applicationDisplayName() << 0u << QStringLiteral("ampora") << tr("Recording condition met")
            << text << QStringList() << QVariantMap() << kNotificationMs;
    // send() does not wait for a reply, so a missing service neither blocks nor reports an error.
    QDBusConnection::sessionBus().send(message);
}

QString MainWindow::conditionEndText(const Recording* recording) const
{
    // Without a stored stop condition the text has an empty condition name; the duration is given
    // to one decimal.
    const std::optional<Condition> condition = recording->stopCondition();
    return tr("Stopped by the condition %1 after %2.")
        .arg(condition ? condition->text() : QString(), Helpers::timeToString(recording->duration(), true, 1));
}
