// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "recording/unsavedrecordings.h"

#include <QDialog>
#include <QStringList>

class QPushButton;
class QTableWidget;

// Offers the unsaved recordings a previous run of the program left behind:
// the user opens them as unsaved tabs, saves them under a name, deletes
// them, or leaves them for the next start.
class RecoveryDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RecoveryDialog(const QList<UnsavedRecording>& recordings, QWidget* parent = nullptr);

    // After Open: the files the user chose to open.
    QStringList toOpen() const { return m_toOpen; }

    static QString channelsText(const UnsavedRecording& recording);
    static QString startedText(const QDateTime& started);
    static QString lengthText(double seconds);

private:
    void fillTable();
    QList<int> selectedRows() const;
    void removeRows(const QList<int>& rows);
    void updateButtons();
    void openSelected();
    void saveSelected();
    void deleteSelected();

    QList<UnsavedRecording> m_recordings;
    QStringList m_toOpen;
    QTableWidget* m_table;
    QPushButton* m_open;
    QPushButton* m_save;
    QPushButton* m_delete;
};
