// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QTimer>

// The status row's one line for what the user must read: it wraps instead
// of cutting, so a long text makes the row taller, and it stays until it is
// replaced or cleared (or its timeout, for a passing remark).
class NoticeArea : public QLabel
{
    Q_OBJECT
public:
    enum class Severity { Info, Warning, Error };

    explicit NoticeArea(QWidget* parent = nullptr);

    // timeoutMs 0 keeps the notice until the next show() or clear().
    void show(const QString& text, Severity severity = Severity::Info, int timeoutMs = 0);
    void clear();
    // Clears only when text is still the one shown: a condition that ended
    // must not take a newer notice with it.
    void clearIf(const QString& text);

    Severity severity() const { return m_severity; }
    void setDark(bool dark);

    QSize minimumSizeHint() const override;

private:
    void applyColour();

    Severity m_severity = Severity::Info;
    bool m_dark = false;
    QTimer m_timeout;
};
