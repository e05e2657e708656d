// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/recording.h"
#include "recording/sleepinhibitor.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <qcustomplot.h>


class DeviceControl;
class Downloader;
struct RunParameters;
class GLWidget;
class MeasureAll;
class MeasurePower;
class QCPAbstractPlottable;
class QCPRange;
class QMouseEvent;
class QWheelEvent;
class MarkerPanel;
class MarqueeLabel;
class Packet;
class PopUp;
class OptionsDialog;
class OptionsDialogBase;
class PowerDataPacket;
class PowerGetPacket;
class PowerPacket;
class PowerPanel;
class PowerPlot;
class QCustomPlot;
class QComboBox;
class QDockWidget;
class QLabel;
class QPushButton;
class QToolButton;
class CentredHint;
class ElidedLabel;
class NoticeArea;
class QTranslator;
class QWidgetAction;
class Updater;
struct UnsavedRecording;
class Ui_MainWindow;

// The application's one window: the recording tabs, the control panel in a
// dock, the status bar, and the hub between the HID link and everything that
// consumes device data.
//
// Handlers are plain member functions rather than slots: the form's
// connect-by-name would otherwise take every "on_" name for one of its own.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    bool loadLanguage(const QString& code);
    void showStatusMessage(const QString& text, int timeoutMs = 0);
    void showStatusError(const QString& text, int timeoutMs = 0);
    // The status row's notice: never cut, cleared when no longer true.
    NoticeArea* notices() const { return m_notices; }

    GLWidget* currentWidget() const;
    QCustomPlot* plotter() const;
    PowerPanel* powerPanel() const { return m_powerPanel; }
    int timeLimit() const { return m_timeLimit; }
    bool darkColor() const { return m_darkColor; }

    // Device handlers and the conversation with the unit.
    void on_deviceConnected();
    void on_deviceDisconnected();
    void on_deviceOpenFailed(const QString& serial, const QString& reason);
    void on_packetReceived(unsigned char* data, int length);
    void on_packetPowerReceived(PowerPacket& packet);
    void sendPacket(const Packet& packet);
    void sendCommand(const QString& command);
    void setPowerMode();
    void setPower600Mode();
    void adoptModelOfFile(bool model600);
    void createDefaultsPower();

    void on_actionSettings();
    void on_actionSettings500();
    void on_newSWAvailable(bool _available);
    void on_newFWAvailable(bool _available);
    void on_timeFormatChanged();
    void on_changeColorTheme(bool dark);
    void on_changeColors();
    void setBriefHintColor();
    void showStatusWarning();
    void hideStatusWarning();

    void on_comboboxTimeAcivated(int index);
    void on_currentTabChanged(int index);
    void on_contextMenuRequested(const QPoint& pos);

    // Tabs.
    GLWidget* addTab();
    GLWidget* addPowerTab();
    void adjustAxisName(const QList<int>& channels, bool fahrenheit);

    // Runs.
    void on_startPowerLog(const QString& command);
    void addPacket(const MeasurePower& packet);
    void addPacket(const MeasureAll& packet);
    // The tab a run records into, whatever tab is shown; null without a run.
    GLWidget* runningTab() const;
    Recording* runningRecording() const;
    // Tells the unit to stop and ends the run at once for the reason given;
    // with awaitUnit, once the unit has sent its last records and confirmed,
    // or after kStopAnswerMs.
    void stopRun(Recording::End why, bool awaitUnit = false);
    void on_stopButton();
    void enableToolbar(bool enable, bool keepOpenAndSettings);
    void on_channelsAdded();
    // Coalesces the many replot requests of a run to the display rate.
    void requestReplot();
    void replotNow();

    // Navigation and readout.
    void on_rangeChanged(const QCPRange& newRange, const QCPRange& oldRange, QCPAxis* _axis);
    void on_mouseWheel(QWheelEvent* event);
    void on_axisDoubleClick(QCPAxis* axis, QCPAxis::SelectablePart part, QMouseEvent* event);
    void on_plottableDoubleClick(QCPAbstractPlottable* plottable, QMouseEvent* event);
    void on_zoom();
    // Fits every value axis of the current plot to the data shown.
    void on_autoscale();
    void on_mouseMove(QMouseEvent* event);
    void on_axisUnitChanged(QCPAxis* axis, int _upper, QList<double>& mTickVector,
                            QList<QString>& tickVectorLabels);

    // The numbers and pictures out of the window: CSV of the whole
    // recording, the visible span or the selection; the plot as PNG, SVG or PDF.
    enum class ExportSpan { Whole, Visible, Selection };
    void exportCsv(ExportSpan span);
    void createExportMenu();

    // Markers and the run's conditions (markers.cpp).
    // Marks the running recording's newest sample, or the shown recording
    // at the cursor A, the pointer or the middle of the view; an empty text
    // takes a numbered one. False when there is nothing to mark.
    bool addMarker(const QString& text = QString());
    const QList<Condition>& runConditions() const { return m_conditions; }
    void setRunConditions(const QList<Condition>& conditions);
    void editConditions();
    void retranslateExport();
    // "Fit all" and the overview strips in the View menu.
    void createPlotViewEntries();
    void retranslatePlotViewEntries();
    void showOverviews(bool shown);
    void savePlotImage();

    // Saving, loading and closing.
    void on_actionSave();
    bool save(int index);
    void on_actionLoad();
    bool loadFile(const QString& path);
    void warnOfBadRecords(const QString& path);
    // Offers the recordings an earlier run of the program left unsaved.
    void offerRecovery();
    // The recovery dialog for these recordings; opens what the user picks.
    void recover(const QList<UnsavedRecording>& left);
    // File → Recover recordings: the same offer, at any time.
    void recoverRecordings();
    // Files from the command line or from another start.
    void openFiles(const QStringList& paths);
    void showManual();
    void openUnsaved(const QString& path);
    void on_closeTab(int index);
    // Closes the pages after one question about what they would lose;
    // false, and nothing closed, when the user cancelled or a save failed.
    // why, when given, opens the question.
    bool closeTabs(const QList<GLWidget*>& closing, const QString& why = QString());
    bool closeAllTabs();
    QList<GLWidget*> pages() const;
    void on_swapFileError(int code);

    int viewSpan() const { return m_viewSpan; }
    // Free space a run needs beyond its own minute or 200 MB (tests).
    void setMinimumFreeSpace(qint64 bytes);

signals:
    void enableMeasurement();
    void disableMeasurement();
    void changeColorTheme(bool dark);
    void deviceInfoReceved();
    void paketReceived(PowerGetPacket& packet);
    void paketDataReceived(PowerDataPacket& packet);
    // A run began recording into the tab's Recording, which tells its end.
    void runBegun(GLWidget* tab);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createDock();
    void createMarkerEntries();
    void retranslateMarkerEntries();
    void showMarkersOf(int index);
    void conditionMet(const Condition& condition, double time, double value);
    void notifyDesktop(const QString& text);
    QString conditionEndText(const Recording* recording) const;
    void createStatusRow();
    void createToolbar();
    void createMenuBar(); // desktopmenus.cpp
    void retranslateMenuBar();
    void restoreLayout();
    void storeLayout();
    void connectPanelOnce();
    void retranslate();
    // The title for what is known of the unit, in the language in force.
    enum class UnitState { Unknown, Connected, Absent, CannotOpen };
    void retitle(UnitState state);
    void showNoticeOncePerDay(const char* key, const QString& text);
    void showUpdateCheck(const Downloader* answer, bool firmware);
    void routeTextAnswer(const PowerPacket& packet);
    void ignoreDuringRun(const QString& text);
    void refuseRun(const QString& text);
    void sendPowerRequest(const PowerPacket& request);
    static QString storedSerial();
    void connectOptionsDialog(OptionsDialogBase* dialog);
    void runOptionsDialog(OptionsDialogBase* dialog, const PowerPacket& request);
    void connectPlot(GLWidget* widget);
    void finishEmptyTabs();
    QString chooseSaveName(int index);
    void resetChannelAxes(int count);
    void centreTimeWindow(double t);
    void showReadout(double time, const QList<double>& values);
    void showEmptyReadout();
    void syncLanesEntry();
    void showLostSamples(quint64 lost, quint64 glitches);
    QString newTabName() const;
    void beginRun(GLWidget* widget, const QString& name);
    void runEnded(GLWidget* widget, Recording::End why);
    void stopUnanswered();
    static QIcon runningIcon();
    void closeTabsOfOtherModel();
    // guidance.cpp
    void createGuidance();
    void retranslateGuidance();
    void updateHint();
    bool settingsWaitForRun();

    Ui_MainWindow* ui = nullptr;
    QPalette m_defaultPalette;
    bool m_darkColor = false;
    int m_language = 0;
    QTranslator* m_translator = nullptr;
    QTranslator* m_qtTranslator = nullptr; // Qt's own texts: standard buttons, file dialogs
    QDockWidget* m_dockControl = nullptr;
    PowerPanel* m_powerPanel = nullptr;
    MarqueeLabel* m_marquee = nullptr;
    QPushButton* m_warningButton = nullptr;
    QLabel* m_readoutLabel = nullptr;
    NoticeArea* m_notices = nullptr;
    quint64 m_updateNotice = 0; // the notice of a failed update check
    PopUp* m_popup = nullptr;
    Updater* m_updater = nullptr;
    OptionsDialog* m_optionsDialog = nullptr;
    QString m_readoutFormat;
    bool m_panelConnected = false;
    bool m_deviceFound = false; // a unit is attached, whether or not it could be opened
    bool m_openFailed = false;  // the attached unit could not be opened
    UnitState m_unitState = UnitState::Unknown;

    QAction* m_actionSave = nullptr;
    QAction* m_actionOpen = nullptr;
    QMenu* m_viewMenu = nullptr;
    QWidgetAction* m_viewAction = nullptr;
    QWidgetAction* m_exportAction = nullptr;
    QAction* m_fitAllAction = nullptr;
    QAction* m_overviewAction = nullptr;
    QAction* m_actionSettings = nullptr;
    QAction* m_lanesAction = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_actionRecover = nullptr;
    QAction* m_actionQuit = nullptr;
    QAction* m_actionManual = nullptr;
    QAction* m_viewPlotEnd = nullptr; // the plot's entries in the View menu go before it
    QAction* m_viewPanelAction = nullptr;
    QAction* m_viewLightAction = nullptr;
    QAction* m_viewDarkAction = nullptr;
    CentredHint* m_hint = nullptr; // what to do on an empty tab
    ElidedLabel* m_timeLabel = nullptr;
    QToolButton* m_autoscaleButton = nullptr;
    QAction* m_timeLabelAction = nullptr;
    QComboBox* m_timeCombo = nullptr;
    int m_timeLimit = 10;

    // The tab a run records into, whatever tab is shown.
    QPointer<GLWidget> m_runningTab;
    SleepInhibitor m_sleepInhibitor; // held while a run records
    QLabel* m_lostLabel = nullptr;
    quint64 m_lostLogged = 0;
    quint64 m_ignoredReports = 0; // texts out of place during the run
    qint64 m_minimumFreeSpace = 0;
    bool m_newTabDue = true;
    const int m_viewSpan = 10;
    int m_timePrecision = 2;
    // After a stop: how long the unit has to confirm it.
    static constexpr int kStopAnswerMs = 2000;
    QTimer m_stopConfirm;
    bool m_stopAsked = false; // the run takes the unit's last records until it confirms the stop
    bool m_readoutDue = false;
    double m_readoutTime = 0;
    QMap<int, QList<double>> m_readoutValues;
    QTimer m_replotTimer;
    QList<Condition> m_conditions; // checked on every sample of the next run
    QDockWidget* m_markerDock = nullptr;
    MarkerPanel* m_markerPanel = nullptr;
    QAction* m_conditionsAction = nullptr;
    QAction* m_markAction = nullptr;
    QMenu* m_runMenu = nullptr;
};
