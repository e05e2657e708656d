// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/popup.h"

#include <QCursor>
#include <QLabel>
#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Length of the fade-in that show() starts; the fade-out length is used by hideAnimation(), which
// runs when the hide timer fires.
constexpr int kFadeInMs = 150;
constexpr int kFadeOutMs = 1000;

} // namespace

// The animation drives the popupOpacity property, so each of its steps goes through
// setPopupOpacity and changes the window's opacity.
PopUp::PopUp(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_animation(new QPropertyAnimation(this, "popupOpacity", this))
{
    // Never in the way: presses and drags go through to the plot below.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the rounded rect from paintEvent is drawn; the 5-pixel margin around it stays
    // see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    // Needs m_label, which the initialiser list has already made.
    applyTextStyle();

    m_hideTimer.setSingleShot(true);
    // The shown time ends by starting the fade-out; the end of either fade comes to hide(), which
    // acts only at zero opacity.
    connect(&m_hideTimer, &QTimer::timeout, this, &PopUp::hideAnimation);
    connect(m_animation, &QAbstractAnimation::finished, this, &PopUp::hide);
}

// Both are set: hide() reads the stored value. show() sets the window's opacity alone, so the
// stored value stays as it was until the animation's first step.
void PopUp::setPopupOpacity(float opacity)
{
    m_popupOpacity = opacity;
    setWindowOpacity(opacity);
}

void PopUp::setBackColour(const QColor& colour)
{
    m_backColour = colour;
    update();
}

void PopUp::setBorderColour(const QColor& colour)
{
    m_borderColour = colour;
    update();
}

void PopUp::setTextColour(const QString& colourName)
{
    m_textColour = colourName;
    applyTextStyle();
}

QString PopUp::hintColourFor(const QColor& background)
{
    // Each channel is inverted and alpha is dropped: white gives "#000000", and (30, 200, 100)
    // gives 255-30, 255-200, 255-100, that is "#e1379b".
    const QColor c = background.isValid() ? background : QColor(Qt::white);
    return QColor(255 - c.red(), 255 - c.green(), 255 - c.blue()).name();
}

void PopUp::applyTextStyle()
{
    // The colour goes into the style sheet as given, so any name or "#rrggbb" that a style sheet
    // accepts will work. The margins keep the text inside the rounded rect.
    m_label->setStyleSheet(QStringLiteral("QLabel { color : ") + m_textColour
                           + QStringLiteral(";margin-top: 6px;margin-bottom: 6px;"
                                            "margin-left: 10px;margin-right: 10px; }"));
}

// Below and right of the pointer, clear of it; flipped to the other side
// where the screen ends, so it never sits under the pointer.
QPoint PopUp::placeBeside(const QPoint& pointer) const
{
    // setPopupText calls adjustSize first, so this is the size of the new text. Example: pointer
    // at (1900, 500), a 200x40 note, available right edge 1919: 1918 + 200 is past the edge, so x
    // becomes 1900 - 18 - 200 = 1682.
    const QSize size = sizeHint();
    QPoint at = pointer + QPoint(kPointerGap, kPointerGap);
    // With no screen under the pointer, the plain offset is kept.
    if (const QScreen* screen = QGuiApplication::screenAt(pointer)) {
        const QRect available = screen->availableGeometry();
        if (at.x() + size.width() > available.right())
            at.setX(pointer.x() - kPointerGap - size.width());
        if (at.y() + size.height() > available.bottom())
            at.setY(pointer.y() - kPointerGap - size.height());
    }
    return at;
}

void PopUp::setPopupText(const QString& text)
{
    m_label->setText(text);
    adjustSize();
    move(placeBeside(QCursor::pos()));
    // Each new text restarts the fade-in and the hide timer.
    show();
}

QString PopUp::getPopupText() const
{
    return m_label->text();
}

void PopUp::show()
{
    // A running fade would ignore start(); begin the fade-in afresh.
    m_animation->stop();
    // Starts transparent, so the frame does not flash at full opacity before the first animation
    // step.
    setWindowOpacity(0.0);
    m_animation->setDuration(kFadeInMs);
    m_animation->setStartValue(0.0f);
    m_animation->setEndValue(1.0f);
    QWidget::show();
    m_animation->start();
    // The timer restarts on each show, so the note stays for the full time after the latest text.
    if (m_autoHide)
        m_hideTimer.start(m_showTime);
}

void PopUp::hide()
{
    // The exact compare holds because the fade-out ends on exactly 0.0f, the end value the
    // animation sets when it finishes.
    if (m_popupOpacity == 0.0f)
        QWidget::hide();
}

void PopUp::hideAnimation()
{
    // When called as a slot before the time is up, this keeps the pending timer from starting a
    // second fade-out.
    m_hideTimer.stop();
    m_animation->stop();
    m_animation->setDuration(kFadeOutMs);
    m_animation->setStartValue(1.0f);
    m_animation->setEndValue(0.0f);
    m_animation->start();
}

void PopUp::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QBrush(m_backColour));
    painter.setPen(m_borderColour);
    // The rect is inset 5 pixels on each side, so the antialiased border is not clipped at the
    // widget's edge.
    painter.drawRoundedRect(QRect(5, 5, width() - 10, height() - 10), 5, 5);
}
