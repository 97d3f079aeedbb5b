/*
 * Paints a group box from a stored image when a repaint lies wholly inside its frame, and leaves
 * other repaints to QGroupBox. Each paint event looks for a single solid colour beneath the box,
 * redraws the image if the style option, font, style, pixel ratio or that colour has changed, then
 * tests the region. The image, the values it was drawn for and m_inside are set together in draw
 * and must stay in step.
 */
#include "ui/qt/frame_box.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

namespace ui {

// Room kept from the border and the title: antialiasing and glyphs may reach a little past the
// rectangles the style gives.
constexpr int BORDER_ROOM_PX = 2;

FrameBox::FrameBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

// An invalid colour means that no single colour is known to lie beneath, and sends paintEvent to
// QGroupBox.
QColor FrameBox::groundBeneath() const {
    const QWidget* parent = parentWidget();
    if (parent == nullptr || !(parent->isWindow() || parent->autoFillBackground()))
        return {};
    const QBrush& ground = parent->palette().brush(parent->backgroundRole());
    // A gradient, texture or translucent brush can't be reproduced by one fill colour.
    if (ground.style() != Qt::SolidPattern || !ground.isOpaque())
        return {};
    // Siblings come in stacking order: those before this frame lie beneath it.
    for (const QObject* child : parent->children()) {
        // Reaching this frame means no visible earlier sibling overlaps it; later ones are painted
        // on top and don't matter.
        if (child == this)
            return ground.color();
        const auto* sibling = qobject_cast<const QWidget*>(child);
        if (sibling != nullptr && !sibling->isWindow() && !sibling->isHidden() &&
            sibling->geometry().intersects(geometry()))
            return {};
    }
    return {};
}

bool FrameBox::drawnFor(const QStyleOptionGroupBox& option, const QColor& ground) const {
    const QStyleOptionGroupBox& d = m_drawnFor;
    return !m_image.isNull() && m_drawnGround == ground && m_drawnStyle == style() &&
           m_drawnRatio == devicePixelRatioF() && m_drawnFont == font() && d.rect == option.rect &&
           d.state == option.state && d.direction == option.direction && d.palette == option.palette &&
           d.text == option.text && d.textAlignment == option.textAlignment &&
           d.textColor == option.textColor && d.lineWidth == option.lineWidth &&
           d.midLineWidth == option.midLineWidth && d.features == option.features &&
           d.subControls == option.subControls && d.activeSubControls == option.activeSubControls;
}

void FrameBox::draw(const QStyleOptionGroupBox& option, const QColor& ground) {
    const qreal ratio = devicePixelRatioF();
    // At ratio 1.5 a 200 x 80 box gets 300 x 120 pixels; setting the ratio lets the painter keep
    // using widget coordinates.
    m_image = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(ratio);
    m_image.fill(ground);
    QPainter painter(&m_image);
    // As a painter on the widget starts (QGroupBox's own paint event).
    painter.setFont(font());
    painter.setPen(QPen(palette().brush(foregroundRole()), 1));
    painter.setBackground(palette().brush(backgroundRole()));
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    painter.end();
    m_drawnFor = option;
    m_drawnStyle = style();
    m_drawnRatio = ratio;
    m_drawnFont = font();
    m_drawnGround = ground;
    const QRect contents =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    const QRect title = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    m_inside = contents.adjusted(BORDER_ROOM_PX, BORDER_ROOM_PX, -BORDER_ROOM_PX, -BORDER_ROOM_PX);
    // bottom() is the title's last row: with 14, the inside starts at 17.
    if (m_inside.intersects(title))
        m_inside.setTop(title.bottom() + 1 + BORDER_ROOM_PX);
}

void FrameBox::paintEvent(QPaintEvent* event) {
    const QColor ground = groundBeneath();
    if (ground.isValid()) {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        // Must precede the region test, since draw also renews m_inside.
        if (!drawnFor(option, ground))
            draw(option, ground);
        if (m_inside.contains(event->region().boundingRect())) {
            QPainter painter(this);
            painter.drawImage(QPoint(0, 0), m_image);
            ++m_fromImage;
            return;
        }
    }
    QGroupBox::paintEvent(event);
}

}  // namespace ui
