/*
 * Paints the lamps, the icon and the logo pixel by pixel or with QPainter at each call, so no
 * image file is read. bitmapImage turns a resource number into a call of lampImage or logoImage,
 * while appIcon wraps appIconImage. The icon and the logo share drawAxes for the glyph, and the
 * logo's two texts go through drawFittedText. The colour table is the one thing kept between
 * calls.
 */
#include "ui/qt/resources.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <QVector>

#include <iterator>

#include "ui/texts.h"

namespace ui {

// The table is built at the first call and lives until the program ends, so the reference stays
// valid. It is shared: a caller that needs more colours takes a copy first, as appIconImage does.
const QVector<QRgb>& classicPalette() {
    static const QVector<QRgb> colours(std::begin(CLASSIC_PALETTE), std::end(CLASSIC_PALETTE));
    return colours;
}

namespace {

QImage drawLamp(QRgb centre) {
    QImage image(LAMP_SIZE_PX, LAMP_SIZE_PX, QImage::Format_RGB32);
    constexpr int LAST = LAMP_SIZE_PX - 1;
    for (int y = 0; y < LAMP_SIZE_PX; ++y) {
        // Each pixel takes the first case that matches, from the outside in: right and bottom
        // edges, left and top edges, the ring one pixel further in, then the centre. The ring test
        // relies on the edge tests before it, since (1, 0) also has x == 1 but belongs to the
        // highlight.
        for (int x = 0; x < LAMP_SIZE_PX; ++x) {
            QRgb colour = centre;
            // The shadow is drawn last, so the two corners where it meets the highlight are dark.
            if (x == LAST || y == LAST) {
                colour = LAMP_SHADOW;
            } else if (x == 0 || y == 0) {
                colour = LAMP_HIGHLIGHT;
            } else if (x == 1 || y == 1 || x == LAST - 1 || y == LAST - 1) {
                colour = LAMP_RING;
            }
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

// Three axes from one origin: X red to the right, Y green upwards, Z blue to the front.
void drawAxes(QPainter& painter, QPoint origin, int length, int width) {
    // The tips are in pixels with y growing downwards, so upwards is a negative y. For the icon's
    // origin (13, 19) and length 11 they are (24, 19), (13, 8) and, as 22 / 3 is cut to 7, (6,
    // 26).
    const struct {
        QPoint tip;
        QColor colour;
    } axes[] = {
        {origin + QPoint(length, 0), QColor(0xFF, 0, 0)},
        {origin + QPoint(0, -length), QColor(0, 0x80, 0)},
        {origin + QPoint(-length * 2 / 3, length * 2 / 3), QColor(0, 0, 0xFF)},
    };
    for (const auto& axis : axes) {
        painter.setPen(QPen(axis.colour, width, Qt::SolidLine, Qt::SquareCap));
        painter.drawLine(origin, axis.tip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(axis.colour);
        painter.drawEllipse(axis.tip, width + 1, width + 1);
    }
    // The origin's dot is drawn after the axes to cover the place where the three lines start. The
    // painter is left without a pen and with a black brush, so later drawing must set its own.
    painter.setBrush(Qt::black);
    painter.drawEllipse(origin, width, width);
}

// Bold text in the largest pixel size up to `maxPixels` that fits the box, whatever face the desktop
// offers as sans-serif.
void drawFittedText(QPainter& painter, const QRect& box, int flags, const QString& text, int maxPixels,
                    const QColor& colour) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    // Both width and height must fit. If no size does, the loop ends with the font at 7 pixels and
    // the text is drawn at that size anyway.
    for (int pixels = maxPixels; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) <= box.width() && metrics.height() <= box.height()) {
            break;
        }
    }
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, flags, text);
}

}  // namespace

QImage lampImage(bool on) {
    return drawLamp(on ? LAMP_CENTRE_ON : LAMP_CENTRE_OFF);
}

QImage appIconImage() {
    QImage image(APP_ICON_SIZE_PX, APP_ICON_SIZE_PX, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    // The one-pixel outline is drawn in addition to the given width, so it runs from 1 to
    // APP_ICON_SIZE_PX - 2 and leaves one transparent pixel on every side.
    painter.drawRect(1, 1, APP_ICON_SIZE_PX - 3, APP_ICON_SIZE_PX - 3);
    drawAxes(painter, QPoint(13, 19), 11, 2);
    painter.end();
    // Sixteen colours and a transparent index, as an icon of the classic kind.
    QVector<QRgb> table = classicPalette();
    // The append works on a copy of the shared palette. Without this entry the transparent margin
    // would have to become one of the palette's own colours.
    table.append(qRgba(0, 0, 0, 0));
    return image.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither);
}

// QPixmap needs the running QGuiApplication, so this cannot be called before the application
// object exists; the functions returning QImage do not use a pixmap.
QIcon appIcon() {
    return QIcon(QPixmap::fromImage(appIconImage()));
}

QImage logoImage() {
    QImage image(LOGO_WIDTH_PX, LOGO_HEIGHT_PX, QImage::Format_RGB888);
    image.fill(QColor(0xFF, 0xFF, 0xFF));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // A dark band under the name, the axes glyph on the left.
    painter.fillRect(QRect(0, 52, LOGO_WIDTH_PX, 25), QColor(0x1F, 0x3A, 0x68));
    // Drawn after the band, because the blue tip at (13, 49) with radius 4 reaches down to the
    // band's top edge at 52 and must lie over it.
    drawAxes(painter, QPoint(26, 36), 20, 3);
    drawFittedText(painter, QRect(56, 6, 138, 40), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Pelimorvant"), 22, QColor(0x1F, 0x3A, 0x68));
    drawFittedText(painter, QRect(8, 52, LOGO_WIDTH_PX - 16, 25), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("3D  ENCODER INTERFACE"), 14, QColor(0xFF, 0xFF, 0xFF));
    painter.end();
    return image;
}

QImage bitmapImage(int resourceId) {
    switch (resourceId) {
        case BITMAP_LOGO:
            return logoImage();
        case BITMAP_LAMP_ON:
            return lampImage(true);
        case BITMAP_LAMP_OFF:
            return lampImage(false);
        default:
            return {};
    }
}

QString versionText() {
    return QString::fromStdString(productVersionText());
}

}  // namespace ui
