// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/recording.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPushButton;
class QTableWidget;

// The markers of the shown recording: a list to jump from, edit and delete
// in (a delete can be undone), and the span between two of them for the
// statistics.
class MarkerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit MarkerPanel(QWidget* parent = nullptr);

    // The recording whose markers are listed; none empties the list.
    void setRecording(Recording* recording);
    Recording* recording() const { return m_recording; }

signals:
    void addRequested();
    void jumpRequested(double time);
    void spanRequested(double from, double to);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void removeSelected();
    void undo();
    void textEdited(int row, int column);
    QList<int> selectedRows() const;
    void updateButtons();

    QPointer<Recording> m_recording;
    QTableWidget* m_table;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_undo;
    QPushButton* m_span;
    QList<QList<Marker>> m_deleted; // what each delete took, newest last
    bool m_filling = false;
    // Conditions may mark many times a second; the list follows at this pace.
    static constexpr int kRefreshMs = 200;
    QTimer m_refresh;
};
