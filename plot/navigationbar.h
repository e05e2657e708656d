// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class GLWidget;
class QLabel;
class QLineEdit;
class QScrollBar;
class QToolButton;
class RecordingView;
class StatisticsPanel;

// Under a tab's plot: the overview strip, a scroll bar over the whole
// recording, a "Go to time…" field, "Fit all", the time cursors' switch
// with their read-out (each channel's values at A and B and the
// differences) and the statistics of the selection or the whole recording.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    NavigationBar(GLWidget* tab, RecordingView* view, QWidget* parent = nullptr);

    // Seconds from "90", "90.5", "1:30", "1:02:03.5" or "90 s"; false for
    // anything else.
    static bool parseTime(const QString& text, double* seconds);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void syncScrollBar();
    void showLiveState();
    void scrollTo(int ms);
    void goToTyped();
    void showCursors(bool shown);
    void updateCursorReadout();

    GLWidget* m_tab;
    RecordingView* m_view;
    QScrollBar* m_scrollBar;
    QLineEdit* m_goTo;
    QToolButton* m_fitAll;
    QLabel* m_notLive;
    QToolButton* m_backToLive;
    QToolButton* m_cursorsButton;
    QLabel* m_cursorReadout;
    QToolButton* m_statisticsButton;
    StatisticsPanel* m_statistics;
};
