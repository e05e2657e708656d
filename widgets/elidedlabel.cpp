// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/elidedlabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace {
constexpr int kShownCharacters = 0; // letters kept before the "…" at the least: the tooltip has the rest
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    // Expanding: in a toolbar, room left over goes to it up to its whole text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setText(text);
}

void ElidedLabel::setText(const QString& text)
{
    QLabel::setText(text);
    const QMargins m = contentsMargins();
    setMaximumWidth(fontMetrics().horizontalAdvance(text) + m.left() + m.right() + 2 * margin());
    updateTip();
}

// The whole text where there is room; the least when there is none.
QSize ElidedLabel::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right() + 2 * margin(), minimumSizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QString least = text().left(kShownCharacters) + QChar(0x2026);
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(least) + m.left() + m.right() + 2 * margin(), QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::isElided() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width() - 2 * margin();
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateTip();
}

void ElidedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        setText(text());
}

// The tooltip says what the label cannot; a label shown whole keeps its own.
void ElidedLabel::updateTip()
{
    const QString whole = text();
    if (isElided())
        setToolTip(whole);
    else if (toolTip() == whole)
        setToolTip(QString());
}
