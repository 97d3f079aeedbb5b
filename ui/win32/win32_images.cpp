/*
 * Turns an ArgbImage into the bytes of a .bmp or .ico file, entirely in memory. Both entry points
 * let writeDib append the header, palette and pixels to one buffer first, because the file header
 * in front has to state how long that part is. They then write the file header to a second buffer
 * and append the first. The icon also gets a one-bit transparency mask after its pixels.
 */
#include "ui/win32/win32_images.h"

#include <climits>

#include "ui/resources_ids.h"

namespace ui::win32 {

namespace {

constexpr int FILE_HEADER_BYTES = 14;
constexpr int INFO_HEADER_BYTES = 40;
constexpr int PALETTE_COLOURS = CLASSIC_COLOUR_COUNT;

int red(std::uint32_t argb) {
    return static_cast<int>((argb >> 16) & 0xFF);
}
int green(std::uint32_t argb) {
    return static_cast<int>((argb >> 8) & 0xFF);
}
int blue(std::uint32_t argb) {
    return static_cast<int>(argb & 0xFF);
}
int alpha(std::uint32_t argb) {
    return static_cast<int>(argb >> 24);
}

// Collects output with the low byte first, whatever the host's byte order: u32(0x01020304) appends
// 04 03 02 01. u8 keeps just the low eight bits of its argument.
class Bytes {
  public:
    void u8(int v) { m_bytes.push_back(static_cast<std::uint8_t>(v)); }
    void u16(int v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u32(std::uint32_t v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>(v >> 16));
    }
    std::vector<std::uint8_t>& data() { return m_bytes; }

  private:
    std::vector<std::uint8_t> m_bytes;
};

// Compares squared distances in red, green and blue; alpha plays no part. The strict comparison
// gives a tie to the lower index.
int nearestClassic(std::uint32_t rgb) {
    const auto& palette = CLASSIC_PALETTE;
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < PALETTE_COLOURS; ++i) {
        const int dr = red(rgb) - red(palette[i]);
        const int dg = green(rgb) - green(palette[i]);
        const int db = blue(rgb) - blue(palette[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Bytes of one row of `bits` per pixel, padded to four bytes.
int rowBytes(int width, int bits) {
    // Rounds up to whole 32-bit words: 9 pixels of 4 bits are 36 bits, (36 + 31) / 32 = 2 words,
    // so 8 bytes.
    return (width * bits + 31) / 32 * 4;
}

// BITMAPINFOHEADER, the palette when there is one, and the pixels bottom-up; `height` is what the
// header says (an icon's counts its mask too).
void writeDib(Bytes& out, const ArgbImage& image, int bits, int height) {
    const int w = image.width;
    const int h = image.height;
    out.u32(INFO_HEADER_BYTES);
    out.u32(static_cast<std::uint32_t>(w));
    out.u32(static_cast<std::uint32_t>(height));
    out.u16(1);
    out.u16(bits);
    out.u32(0);  // no compression
    // Counts the colour rows by the image's own height, not by `height`, which is doubled for an
    // icon.
    out.u32(static_cast<std::uint32_t>(rowBytes(w, bits) * h));
    out.u32(0);
    out.u32(0);
    out.u32(bits == 4 ? PALETTE_COLOURS : 0);
    out.u32(0);
    if (bits == 4) {
        for (std::uint32_t c : CLASSIC_PALETTE) {
            out.u8(blue(c));
            out.u8(green(c));
            out.u8(red(c));
            out.u8(0);
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        const std::size_t start = out.data().size();
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = image.pixel(x, y);
            if (bits == 24) {
                out.u8(blue(c));
                out.u8(green(c));
                out.u8(red(c));
            } else if (x % 2 == 0) {
                // Two pixels share a byte, the left one in the high half: indices 3 and 10 give
                // 0x3A. A pixel that is not fully opaque gets index 0.
                out.u8((alpha(c) == 255 ? nearestClassic(c) : 0) << 4);
            } else {
                // An odd x follows an even one in the same row, so the last byte is the one its
                // left neighbour began.
                out.data().back() =
                    static_cast<std::uint8_t>(out.data().back() | (alpha(c) == 255 ? nearestClassic(c) : 0));
            }
        }
        while (out.data().size() - start < static_cast<std::size_t>(rowBytes(w, bits))) out.u8(0);
    }
}

}  // namespace

std::vector<std::uint8_t> bitmapFile(const ArgbImage& image, int bitsPerPixel) {
    // Any depth other than 4 is written as 24.
    const int bits = bitsPerPixel == 4 ? 4 : 24;
    Bytes dib;
    writeDib(dib, image, bits, image.height);
    Bytes out;
    out.u8('B');
    out.u8('M');
    out.u32(static_cast<std::uint32_t>(FILE_HEADER_BYTES + dib.data().size()));
    out.u32(0);
    // Where the pixels start: 14 + 40 = 54 at 24 bits, 64 more for the sixteen palette entries at
    // 4 bits.
    out.u32(FILE_HEADER_BYTES + INFO_HEADER_BYTES + (bits == 4 ? PALETTE_COLOURS * 4 : 0));
    out.data().insert(out.data().end(), dib.data().begin(), dib.data().end());
    return out.data();
}

std::vector<std::uint8_t> iconFile(const ArgbImage& image) {
    const int w = image.width;
    const int h = image.height;
    Bytes dib;
    // The header's height covers the colour rows and the mask rows, hence twice the image's.
    writeDib(dib, image, 4, 2 * h);
    // The mask: 1 where the icon is transparent.
    for (int y = h - 1; y >= 0; --y) {
        const std::size_t start = dib.data().size();
        int byte = 0;
        for (int x = 0; x < w; ++x) {
            if (alpha(image.pixel(x, y)) != 255)
                byte |= 0x80 >> (x % 8);
            // The leftmost pixel is the top bit. The last pixel also flushes a part-filled byte: a
            // row 10 wide gives two bytes, then two of padding.
            if (x % 8 == 7 || x == w - 1) {
                dib.u8(byte);
                byte = 0;
            }
        }
        while (dib.data().size() - start < static_cast<std::size_t>(rowBytes(w, 1))) dib.u8(0);
    }
    Bytes out;
    out.u16(0);  // ICONDIR
    out.u16(1);  // an icon
    out.u16(1);  // one image
    // A side of 256 is stored as 0, which the icon format reads as 256.
    out.u8(w);   // ICONDIRENTRY
    out.u8(h);
    out.u8(PALETTE_COLOURS);
    out.u8(0);
    out.u16(1);
    out.u16(4);
    out.u32(static_cast<std::uint32_t>(dib.data().size()));
    // The image data follows the 6-byte directory and its single 16-byte entry.
    out.u32(6 + 16);
    out.data().insert(out.data().end(), dib.data().begin(), dib.data().end());
    return out.data();
}

}  // namespace ui::win32
