// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

// Answers the modal windows the code under test opens. A modal window runs
// its own event loop, so the answer comes from a timer while it is up.
class ModalAnswerer : public QObject
{
public:
    // Presses, in every message box, the one of buttons that it has.
    explicit ModalAnswerer(QMessageBox::StandardButtons buttons = QMessageBox::Ok);
    // One answer per modal window, in order: a button's text for a message
    // box, a path for a file dialog (empty cancels it). Later windows stay.
    explicit ModalAnswerer(QStringList answers);

    // Message boxes answered, with their titles and texts.
    int count() const { return int(m_texts.size()); }
    QString title() const { return m_titles.value(m_titles.size() - 1); }
    QString text() const { return m_texts.value(m_texts.size() - 1); }
    QStringList texts() const { return m_texts; }
    // What Enter would have pressed in the last box answered.
    QMessageBox::StandardButton defaultButton() const { return m_default; }
    int fileDialogs() const { return m_fileDialogs; }

private:
    void startPolling();
    void answer();
    bool pressButton(QMessageBox& box);

    QTimer m_poll;
    QPointer<QWidget> m_last; // answered, possibly not closed yet
    QMessageBox::StandardButtons m_buttons = QMessageBox::NoButton;
    QStringList m_answers;
    QStringList m_titles;
    QStringList m_texts;
    QMessageBox::StandardButton m_default = QMessageBox::NoButton;
    int m_fileDialogs = 0;
};
