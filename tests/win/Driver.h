#pragma once

// What the programs that drive a window from a second process share: text in UTF-8, a failure
// that ends the run, and a bounded wait for a state.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::driver {

inline constexpr DWORD kPatienceMs = 30000;  // a state that has not come by then will not come

inline std::string Narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// On one line of the driver's output: no carriage return, a line break as "\n".
inline std::string OneLine(const std::wstring& text) {
    std::string line;
    for (char c : Narrow(text.c_str()))
        if (c != '\r') line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

[[noreturn]] inline void Fail(const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

template <typename F>
auto WaitFor(const std::string& what, F ready) {
    const ULONGLONG until = GetTickCount64() + kPatienceMs;
    for (;;) {
        if (auto r = ready()) return r;
        if (GetTickCount64() > until) Fail("waiting for " + what);
        Sleep(20);
    }
}

// A window's client area as the screen shows it, RGBA like the form's image. Read from the
// screen: a device context does not cross processes, so PrintWindow cannot.
inline std::vector<uint8_t> ScreenRgba(HWND window, int* width, int* height) {
    RECT box{};
    GetClientRect(window, &box);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const int w = box.right, h = box.bottom;
    *width = w;
    *height = h;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    BitBlt(dc, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
    SelectObject(dc, old);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    GetDIBits(dc, bitmap, 0, h, pixels.data(), &bi, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        pixels[i + 3] = 255;
    }
    return pixels;
}

}  // namespace quarnel::driver
