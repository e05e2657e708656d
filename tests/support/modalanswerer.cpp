// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

// Polling starts at once, so any modal window opened during this object's lifetime can be
// answered.
ModalAnswerer::ModalAnswerer(QMessageBox::StandardButtons buttons)
    : m_buttons(buttons)
{
    startPolling();
}

ModalAnswerer::ModalAnswerer(QStringList answers)
    : m_answers(std::move(answers))
{
    startPolling();
}

void ModalAnswerer::startPolling()
{
    // Every 20 ms the current modal window is checked; the timer still fires inside a modal's own
    // event loop.
    connect(&m_poll, &QTimer::timeout, this, &ModalAnswerer::answer);
    m_poll.start(20);
}

void ModalAnswerer::answer()
{
    QWidget* modal = QApplication::activeModalWidget();
    // m_last skips a window already answered but not yet closed, so it is not answered twice; as a
    // QPointer it clears once that window is deleted.
    if (!modal || modal == m_last)
        return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        if (pressButton(*box))
            m_last = modal;
        return;
    }
    auto* files = qobject_cast<QFileDialog*>(modal);
    // A file dialog with no answers left stays open.
    if (!files || m_answers.isEmpty())
        return;
    m_last = modal;
    ++m_fileDialogs;
    const QString path = m_answers.takeFirst();
    if (path.isEmpty()) {
        // Queued so the dialog closes from its own event loop after this slot returns.
        QTimer::singleShot(0, files, &QDialog::reject);
        return;
    }
    // Typed into the name field, as a user would; the dialog resolves the path.
    if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(path);
    else
        files->selectFile(path);
    QTimer::singleShot(0, files, &QDialog::accept);
}

bool ModalAnswerer::pressButton(QMessageBox& box)
{
    QAbstractButton* pressed = nullptr;
    // The lowest set flag among wanted buttons the box has is pressed: with Yes and No both
    // offered and wanted, Yes (0x4000) wins over No (0x10000).
    const QMessageBox::StandardButtons offered = box.standardButtons() & m_buttons;
    if (offered) {
        pressed = box.button(static_cast<QMessageBox::StandardButton>(offered.toInt() & -offered.toInt()));
    } else if (!m_answers.isEmpty()) {
        for (QAbstractButton* button : box.buttons()) {
            // Mnemonic ampersands are dropped before comparing; the answer is used up only if some
            // button matched.
            if (button->text().remove(QLatin1Char('&')) == m_answers.first())
                pressed = button;
        }
        if (pressed)
            m_answers.removeFirst();
    }
    if (!pressed)
        return false;
    m_titles << box.windowTitle();
    m_texts << box.text();
    // Read before the queued click closes the box.
    m_default = box.standardButton(box.defaultButton());
    QTimer::singleShot(0, pressed, &QAbstractButton::click);
    return true;
}
