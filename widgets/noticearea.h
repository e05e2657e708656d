// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QTimer>

#include <functional>

// The status row's line for what the user must read: it wraps instead of
// cutting, so a long text makes the row taller, and it stays until it is
// replaced or cleared (or its timeout, for a passing remark).
class NoticeArea : public QLabel
{
    Q_OBJECT
public:
    enum class Severity { Info, Warning, Error };
    // Makes a notice's text again when the language changes.
    using Text = std::function<QString()>;

    explicit NoticeArea(QWidget* parent = nullptr);

    // timeoutMs 0 keeps the notice until the next show() or clear(). The
    // ticket clears just this notice later.
    quint64 show(const QString& text, Severity severity = Severity::Info, int timeoutMs = 0);
    quint64 show(Text text, Severity severity = Severity::Info, int timeoutMs = 0);
    using QLabel::show; // the widget's own, without a notice
    void clear();
    // Clears only when the notice of the ticket is still shown: a condition
    // that ended must not take a newer notice with it.
    void clear(quint64 ticket);

    Severity severity() const { return m_severity; }
    void setDark(bool dark);

    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColour();

    Severity m_severity = Severity::Info;
    Text m_text;
    quint64 m_ticket = 0;
    bool m_dark = false;
    QTimer m_timeout;
};
