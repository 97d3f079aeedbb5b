#pragma once
// The group boxes of the main window: frames under the controls, drawn by the style as QGroupBox draws
// them. A text that changes inside a frame (a position, ten times a second) makes the window repaint
// the part of the frame beneath it, and the style's group box costs as much for a strip as for the
// whole frame (it measures and lays out the title, and looks up its frame image). So a frame that lies
// on the window's plain background keeps an image of what the style draws there, background and frame,
// and a repaint that lies wholly inside the frame's contents copies its part from that image: what the
// style draws inside a frame is its plain filling over the background, the same pixels on the image as
// on the window. The image is drawn anew whenever anything it was drawn from differs (size, state,
// palette, font, title, style, pixel ratio, the background's colour). Repaints that reach the frame's
// border or title, and every repaint of a frame on another control (a frame within a frame), are the
// style's own.
#include <QColor>
#include <QGroupBox>
#include <QImage>
#include <QRect>
#include <QStyleOptionGroupBox>

class QStyle;

namespace ui {

class FrameBox : public QGroupBox {
  public:
    FrameBox(const QString& title, QWidget* parent);

    // Repaints copied from the image (for the tests).
    int repaintsFromImage() const { return m_fromImage; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The colour of the plain background beneath the frame; invalid when anything else lies beneath it.
    QColor groundBeneath() const;
    bool drawnFor(const QStyleOptionGroupBox& option, const QColor& ground) const;
    void draw(const QStyleOptionGroupBox& option, const QColor& ground);

    QImage m_image;
    QStyleOptionGroupBox m_drawnFor;  // the option the image was drawn with
    const QStyle* m_drawnStyle = nullptr;
    qreal m_drawnRatio = 0;
    QFont m_drawnFont;
    QColor m_drawnGround;
    QRect m_inside;  // the frame's contents, clear of its border and title
    int m_fromImage = 0;
};

}  // namespace ui
