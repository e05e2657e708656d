// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/noticearea.h"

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
    connect(&m_timeout, &QTimer::timeout, this, &NoticeArea::clear);
    applyColour();
}

void NoticeArea::show(const QString& text, Severity severity, int timeoutMs)
{
    m_severity = severity;
    setText(text);
    setToolTip(text);
    applyColour();
    if (timeoutMs > 0)
        m_timeout.start(timeoutMs);
    else
        m_timeout.stop();
    updateGeometry();
}

void NoticeArea::clear()
{
    m_timeout.stop();
    m_severity = Severity::Info;
    QLabel::clear();
    setToolTip(QString());
    applyColour();
    updateGeometry();
}

void NoticeArea::clearIf(const QString& shown)
{
    if (text() == shown)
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

void NoticeArea::applyColour()
{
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
