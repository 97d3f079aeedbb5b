#include "ui/win32/signal_plot_gdi.h"

#include <wincodec.h>

#include <algorithm>
#include <cmath>

namespace ui::win32 {

namespace {

// Room around a chart's plot area for its title, the tick labels and the axes' titles.
constexpr int TITLE_HEIGHT_PX = 26;
constexpr int LEFT_MARGIN_PX = 62;
constexpr int RIGHT_MARGIN_PX = 18;
constexpr int BOTTOM_MARGIN_PX = 44;
constexpr int TEXT_HEIGHT_PX = 13;
constexpr int TICK_LENGTH_PX = 4;
constexpr COLORREF GRID = RGB(220, 220, 220);
constexpr COLORREF TEXT = RGB(40, 40, 40);
constexpr COLORREF FRAME = RGB(120, 120, 120);

COLORREF opaque(Rgba c) {
    const Rgba over = overWhite(c);
    return RGB(over.r, over.g, over.b);
}

std::wstring wide(const std::string& text) {
    // The plot's texts are ASCII but for the unit "µm": the same code points in Latin-1 and UTF-8's
    // decoded form.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

void text(HDC dc, int x, int y, const std::string& s, UINT align) {
    SetTextAlign(dc, align);
    const std::wstring w = wide(s);
    TextOutW(dc, x, y, w.c_str(), static_cast<int>(w.size()));
}

class Chart {
  public:
    Chart(HDC dc, const RECT& place, const AxisPlot& plot) : m_dc(dc), m_plot(plot) {
        m_area = {place.left + LEFT_MARGIN_PX, place.top + TITLE_HEIGHT_PX, place.right - RIGHT_MARGIN_PX,
                  place.bottom - BOTTOM_MARGIN_PX};
        m_place = place;
    }

    void draw() {
        if (m_area.right <= m_area.left || m_area.bottom <= m_area.top)
            return;
        const int saved = SaveDC(m_dc);
        IntersectClipRect(m_dc, m_area.left, m_area.top, m_area.right + 1, m_area.bottom + 1);
        for (const PlotBand& band : m_plot.bands) {
            RECT r{m_area.left, py(band.high), m_area.right, py(band.low)};
            HBRUSH brush = CreateSolidBrush(opaque(band.colour));
            FillRect(m_dc, &r, brush);
            DeleteObject(brush);
        }
        grid();
        envelope();
        marks();
        RestoreDC(m_dc, saved);
        frameAndLabels();
    }

  private:
    int px(double x) const {
        const double span = m_plot.xTo - m_plot.xFrom;
        return m_area.left +
               static_cast<int>(std::lround((x - m_plot.xFrom) / span * (m_area.right - m_area.left)));
    }
    int py(double amplitude) const {
        return m_area.bottom -
               static_cast<int>(std::lround(amplitude / AMPLITUDE_MAX * (m_area.bottom - m_area.top)));
    }

    void line(int x0, int y0, int x1, int y1) {
        MoveToEx(m_dc, x0, y0, nullptr);
        LineTo(m_dc, x1, y1);
    }

    void grid() {
        HPEN pen = CreatePen(PS_SOLID, 1, GRID);
        HGDIOBJ previous = SelectObject(m_dc, pen);
        for (double x : m_plot.xTicks) line(px(x), m_area.top, px(x), m_area.bottom);
        for (int k = 0; k < AMPLITUDE_TICKS; ++k) {
            const int y = py(AMPLITUDE_MAX * k / (AMPLITUDE_TICKS - 1));
            line(m_area.left, y, m_area.right, y);
        }
        SelectObject(m_dc, previous);
        DeleteObject(pen);
    }

    // The area between the lowest and the highest amplitude per position, and its two lines.
    void envelope() {
        if (m_plot.upper.empty())
            return;
        std::vector<POINT> area;
        for (const PlotPoint& p : m_plot.upper) area.push_back({px(p.x), py(p.y)});
        for (auto p = m_plot.lower.rbegin(); p != m_plot.lower.rend(); ++p)
            area.push_back({px(p->x), py(p->y)});
        HBRUSH fill = CreateSolidBrush(opaque(ENVELOPE_FILL));
        HPEN edge = CreatePen(PS_SOLID, static_cast<int>(std::lround(ENVELOPE_LINE_WIDTH_PX)),
                              RGB(ENVELOPE_LINE.r, ENVELOPE_LINE.g, ENVELOPE_LINE.b));
        HGDIOBJ oldBrush = SelectObject(m_dc, fill);
        HGDIOBJ oldPen = SelectObject(m_dc, GetStockObject(NULL_PEN));
        Polygon(m_dc, area.data(), static_cast<int>(area.size()));
        SelectObject(m_dc, edge);
        // Each line on its own; one bin alone is a short stroke, not a dot.
        const auto upperCount = static_cast<int>(m_plot.upper.size());
        const auto lowerCount = static_cast<int>(area.size()) - upperCount;
        for (const auto& [first, count] : {std::pair{0, upperCount}, std::pair{upperCount, lowerCount}}) {
            const POINT* points = area.data() + first;
            MoveToEx(m_dc, points[0].x, points[0].y, nullptr);
            if (count == 1)
                LineTo(m_dc, points[0].x + 1, points[0].y);
            else
                PolylineTo(m_dc, points + 1, static_cast<DWORD>(count - 1));
        }
        SelectObject(m_dc, oldPen);
        SelectObject(m_dc, oldBrush);
        DeleteObject(edge);
        DeleteObject(fill);
    }

    void marks() {
        LOGBRUSH brush{BS_SOLID, RGB(MARK_LINE.r, MARK_LINE.g, MARK_LINE.b), 0};
        HPEN pen =
            ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, MARK_LINE_WIDTH_PX, &brush, 0, nullptr);
        HGDIOBJ previous = SelectObject(m_dc, pen);
        for (double mark : m_plot.marks) line(px(mark), m_area.top, px(mark), m_area.bottom);
        SelectObject(m_dc, previous);
        DeleteObject(pen);
    }

    void frameAndLabels() {
        HPEN pen = CreatePen(PS_SOLID, 1, FRAME);
        HGDIOBJ oldPen = SelectObject(m_dc, pen);
        HGDIOBJ oldBrush = SelectObject(m_dc, GetStockObject(NULL_BRUSH));
        Rectangle(m_dc, m_area.left, m_area.top, m_area.right + 1, m_area.bottom + 1);
        for (double x : m_plot.xTicks) line(px(x), m_area.bottom, px(x), m_area.bottom + TICK_LENGTH_PX);
        for (int k = 0; k < AMPLITUDE_TICKS; ++k) {
            const int y = py(AMPLITUDE_MAX * k / (AMPLITUDE_TICKS - 1));
            line(m_area.left - TICK_LENGTH_PX, y, m_area.left, y);
        }
        SelectObject(m_dc, oldBrush);
        SelectObject(m_dc, oldPen);
        DeleteObject(pen);

        SetBkMode(m_dc, TRANSPARENT);
        SetTextColor(m_dc, TEXT);
        for (double x : m_plot.xTicks)
            text(m_dc, px(x), m_area.bottom + TICK_LENGTH_PX + 1, tickLabel(x), TA_CENTER | TA_TOP);
        for (int k = 0; k < AMPLITUDE_TICKS; ++k) {
            const double value = AMPLITUDE_MAX * k / (AMPLITUDE_TICKS - 1);
            text(m_dc, m_area.left - TICK_LENGTH_PX - 2, py(value) - TEXT_HEIGHT_PX / 2, tickLabel(value),
                 TA_RIGHT | TA_TOP);
        }
        text(m_dc, (m_area.left + m_area.right) / 2, m_place.top + 6, m_plot.title, TA_CENTER | TA_TOP);
        text(m_dc, (m_area.left + m_area.right) / 2, m_place.bottom - TEXT_HEIGHT_PX - 6, m_plot.xTitle,
             TA_CENTER | TA_TOP);
        // The amplitude's title along the left edge, turned a quarter.
        LOGFONTW font{};
        GetObjectW(GetCurrentObject(m_dc, OBJ_FONT), sizeof font, &font);
        font.lfEscapement = font.lfOrientation = 900;
        HFONT turned = CreateFontIndirectW(&font);
        HGDIOBJ oldFont = SelectObject(m_dc, turned);
        text(m_dc, m_place.left + 6, (m_area.top + m_area.bottom) / 2, m_plot.yTitle, TA_CENTER | TA_TOP);
        SelectObject(m_dc, oldFont);
        DeleteObject(turned);
    }

    HDC m_dc;
    const AxisPlot& m_plot;
    RECT m_place{};
    RECT m_area{};
};

// A COM object's reference, released at the end of its scope.
template <typename T>
struct Ref {
    T* p = nullptr;
    ~Ref() {
        if (p != nullptr)
            p->Release();
    }
    T** operator&() { return &p; }
    T* operator->() const { return p; }
};

}  // namespace

void drawSignalPlot(HDC dc, const RECT& place, const std::vector<AxisPlot>& plots) {
    HBRUSH white = CreateSolidBrush(RGB(PLOT_BACKGROUND.r, PLOT_BACKGROUND.g, PLOT_BACKGROUND.b));
    FillRect(dc, &place, white);
    DeleteObject(white);
    if (plots.empty())
        return;
    HFONT font = CreateFontW(-TEXT_HEIGHT_PX, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH,
                             L"MS Shell Dlg");
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int height = (place.bottom - place.top) / static_cast<int>(plots.size());
    for (std::size_t i = 0; i < plots.size(); ++i) {
        const int top = place.top + static_cast<int>(i) * height;
        const RECT row{place.left, top, place.right, top + height};
        Chart(dc, row, plots[i]).draw();
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

std::vector<AxisPlot> signalPlots(const device::SignalRecorder& recorder,
                                  const std::string unit[device::AXIS_COUNT]) {
    std::vector<AxisPlot> plots;
    for (int axis = 0; axis < device::AXIS_COUNT; ++axis) {
        const auto a = static_cast<device::AxisIndex>(axis);
        if (recorder.checked(a))
            plots.push_back(axisPlot(recorder, a, unit[axis]));
    }
    return plots;
}

std::string signalPlotPng(const device::SignalRecorder& recorder, const std::string unit[device::AXIS_COUNT],
                          std::string& error) {
    const std::vector<AxisPlot> plots = signalPlots(recorder, unit);
    const int width = PLOT_IMAGE_WIDTH_PX;
    const int height = PLOT_IMAGE_AXIS_HEIGHT_PX * std::max<int>(1, static_cast<int>(plots.size()));
    // Drawn into a bitmap of this program's memory: 32 bits a pixel, top row first.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc == nullptr || bitmap == nullptr) {
        if (dc != nullptr)
            DeleteDC(dc);
        error = "the plot could not be drawn (no bitmap of " + std::to_string(width) + " x " +
                std::to_string(height) + " pixels)";
        return {};
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    drawSignalPlot(dc, RECT{0, 0, width, height}, plots);
    GdiFlush();
    // WIC takes the rows as 24-bit BGR.
    const UINT stride = static_cast<UINT>(width) * 3;
    std::vector<BYTE> rows(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height));
    const auto* pixels = static_cast<const BYTE*>(bits);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i) {
        rows[i * 3] = pixels[i * 4];
        rows[i * 3 + 1] = pixels[i * 4 + 1];
        rows[i * 3 + 2] = pixels[i * 4 + 2];
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);

    // The system's PNG encoder, into a stream in memory.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string png;
    HRESULT hr = S_OK;
    const char* step = "";
    {
        Ref<IWICImagingFactory> factory;
        Ref<IStream> stream;
        Ref<IWICBitmapEncoder> encoder;
        Ref<IWICBitmapFrameEncode> frame;
        Ref<IPropertyBag2> properties;
        WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
        auto ok = [&](HRESULT result, const char* what) {
            hr = result;
            step = what;
            return SUCCEEDED(result);
        };
        if (ok(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(&factory)),
               "the image encoder is missing") &&
            ok(CreateStreamOnHGlobal(nullptr, TRUE, &stream), "no memory for the image") &&
            ok(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder), "no PNG encoder") &&
            ok(encoder->Initialize(stream.p, WICBitmapEncoderNoCache), "the PNG encoder failed") &&
            ok(encoder->CreateNewFrame(&frame, &properties), "the PNG encoder failed") &&
            ok(frame->Initialize(properties.p), "the PNG encoder failed") &&
            ok(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)),
               "the PNG encoder failed") &&
            ok(frame->SetPixelFormat(&format), "the PNG encoder failed") &&
            ok(IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) ? S_OK : E_FAIL,
               "the PNG encoder wants another pixel format") &&
            ok(frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(rows.size()),
                                  rows.data()),
               "the PNG encoder failed") &&
            ok(frame->Commit(), "the PNG encoder failed") &&
            ok(encoder->Commit(), "the PNG encoder failed")) {
            HGLOBAL memory = nullptr;
            STATSTG stat{};
            if (ok(GetHGlobalFromStream(stream.p, &memory), "the image could not be read back") &&
                ok(stream->Stat(&stat, STATFLAG_NONAME), "the image could not be read back")) {
                const void* data = GlobalLock(memory);
                if (data != nullptr) {
                    png.assign(static_cast<const char*>(data),
                               static_cast<std::size_t>(stat.cbSize.QuadPart));
                    GlobalUnlock(memory);
                }
            }
        }
    }
    if (SUCCEEDED(com))
        CoUninitialize();
    if (png.empty()) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
        error = std::string("the plot could not be written as PNG: ") + step + " (" + code + ")";
    }
    return png;
}

}  // namespace ui::win32
