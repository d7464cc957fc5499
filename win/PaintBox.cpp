#include <vector>

#include "win/ViewScale.h"
#include "win/Window.h"

namespace quarnel {

LRESULT CALLBACK MainWindow::ViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        self->PaintView(hwnd, dc);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    if (self && msg == WM_PRINTCLIENT) {
        self->PaintView(hwnd, reinterpret_cast<HDC>(wp));
        return 0;
    }
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_NCPAINT) return 0;  // no frame: nothing outside the raster to paint (Controls.cpp)
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// The form's raster scaled to fill the view's box, whatever the display scale (ViewScale.h says
// how, and why nearest-neighbour).
void MainWindow::PaintView(HWND view, HDC dc) {
    RECT box{};
    ::GetClientRect(view, &box);
    if (!form_) {
        // The panel's teal, which is the view's background too.
        ::FillRect(dc, &box, schemeBrushes_.at(Colours::Teal));
        return;
    }
    const ViewImage& image = form_->View();
    if (viewPixels_.size() != image.rgba.size() / 4) RepaintView();
    const int w = box.right, h = box.bottom;
    if (w <= 0 || h <= 0 || image.width <= 0 || image.height <= 0) return;
    std::vector<uint32_t> shown(static_cast<std::size_t>(w) * h);
    std::vector<int> columns(w);
    for (int x = 0; x < w; ++x) columns[x] = ViewSourcePixel(x, w, image.width);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row =
            &viewPixels_[static_cast<std::size_t>(ViewSourcePixel(y, h, image.height)) * image.width];
        uint32_t* out = &shown[static_cast<std::size_t>(y) * w];
        for (int x = 0; x < w; ++x) out[x] = row[columns[x]];
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top row first
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    ::SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, shown.data(), &bi, DIB_RGB_COLORS);
}

void MainWindow::RepaintView() {
    if (!form_) return;
    const ViewImage& image = form_->View();
    viewPixels_.resize(image.rgba.size() / 4);
    for (std::size_t i = 0; i < viewPixels_.size(); ++i) {
        const uint8_t* p = &image.rgba[i * 4];
        viewPixels_[i] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    if (HWND view = Control("PaintBox1")) ::InvalidateRect(view, nullptr, FALSE);
}

}  // namespace quarnel
