// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/centredhint.h"

#include <QEvent>

CentredHint::CentredHint(QWidget* over)
    : QLabel(over)
{
    setObjectName(QStringLiteral("centredHint"));
    // Clicks pass to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    QFont bigger = font();
    bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
    setFont(bigger);
    // Watching the widget below lets the hint follow its size and showing.
    over->installEventFilter(this);
}

void CentredHint::setHint(const QString& text)
{
    setText(text);
    centre();
}

bool CentredHint::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        centre();
    return QLabel::eventFilter(watched, event);
}

void CentredHint::centre()
{
    const QWidget* over = parentWidget();
    // 20 pixels are kept free on each side, up to 600: a 400-wide widget gives 360, a 1000-wide
    // one gives 600.
    const int width = qMin(over->width() - 40, 600);
    // The height follows from word wrap at that width.
    resize(width, heightForWidth(width));
    move((over->width() - this->width()) / 2, (over->height() - height()) / 2);
    // Raised so that siblings added later do not cover it.
    raise();
}
