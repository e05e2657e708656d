// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/noticearea.h"

#include <QEvent>

NoticeArea::NoticeArea(QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("noticeArea"));
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wrapped lines need the height; the width is whatever the row leaves.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::MinimumExpanding);
    m_timeout.setSingleShot(true);
    // qOverload picks the clear() without a ticket, as clear is overloaded.
    connect(&m_timeout, &QTimer::timeout, this, qOverload<>(&NoticeArea::clear));
    applyColour();
}

quint64 NoticeArea::show(const QString& text, Severity severity, int timeoutMs)
{
    // The lambda holds its own copy of text, so a language change sets the same text again.
    return show(Text([text] { return text; }), severity, timeoutMs);
}

quint64 NoticeArea::show(Text text, Severity severity, int timeoutMs)
{
    m_text = std::move(text);
    m_severity = severity;
    setText(m_text());
    setToolTip(QLabel::text());
    applyColour();
    // A timeout of 0 or less stops any timer left by an earlier notice, so that timer cannot clear
    // this one.
    if (timeoutMs > 0)
        m_timeout.start(timeoutMs);
    else
        m_timeout.stop();
    updateGeometry();
    // Each show gets a new ticket, starting at 1; clear() leaves the counter as it is.
    return ++m_ticket;
}

void NoticeArea::clear()
{
    m_timeout.stop();
    // A null m_text marks that no notice is shown, which clear(ticket) and changeEvent both test.
    m_text = nullptr;
    m_severity = Severity::Info;
    QLabel::clear();
    setToolTip(QString());
    applyColour();
    updateGeometry();
}

void NoticeArea::clear(quint64 ticket)
{
    if (ticket == m_ticket && m_text)
        clear();
}

void NoticeArea::setDark(bool dark)
{
    m_dark = dark;
    applyColour();
}

QSize NoticeArea::minimumSizeHint() const
{
    // Any width will do, as the text wraps; the height of the text at the
    // width it has, so the status row grows instead of cutting lines off.
    const int height = text().isEmpty() ? fontMetrics().height() : heightForWidth(qMax(width(), 50));
    return {50, height};
}

void NoticeArea::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    // Only a shown notice is rebuilt from its Text; a cleared area stays empty.
    if (event->type() == QEvent::LanguageChange && m_text) {
        setText(m_text());
        setToolTip(QLabel::text());
        updateGeometry();
    }
}

void NoticeArea::applyColour()
{
    // Each severity has a colour for the light and for the dark palette; the style sheet is set
    // again after each severity or theme change.
    const char* colour = "black";
    switch (m_severity) {
    case Severity::Info:
        colour = m_dark ? "white" : "black";
        break;
    case Severity::Warning:
        colour = m_dark ? "#ffcc44" : "#a05a00";
        break;
    case Severity::Error:
        colour = m_dark ? "#ff4444" : "red";
        break;
    }
    setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(colour)));
}
