// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>

class GLWidget;
class QPlainTextEdit;
class QToolButton;
class RecordingView;

// Statistics of the selection (the span between the time cursors) or, with
// no cursors shown, of the whole recording: per channel min, max, mean,
// standard deviation and charge, per voltage/current pair energy and mean
// power. Exact over the raw records, from the recording's summary; the
// text can be copied.
class StatisticsPanel : public QWidget
{
    Q_OBJECT
public:
    StatisticsPanel(GLWidget* tab, RecordingView* view, QWidget* parent = nullptr);

    QString text() const;

public slots:
    // Recomputed at the next turn of the event loop; changes in a burst
    // (a cursor drag) cost one computation.
    void scheduleUpdate();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void update();

    GLWidget* m_tab;
    RecordingView* m_view;
    QPlainTextEdit* m_text;
    QToolButton* m_copy;
    QTimer m_updateTimer;
};
