// The window's controls and menu, built from the layout table and placed for the current DPI.
#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <initguid.h>
#include <oleacc.h>
// clang-format on

#include <algorithm>

#include "export/win32/WinFile.h"
#include "win/Window.h"

namespace quarnel {

namespace {

// Each control's messages go through one of the procedures below first, set in place of the
// control's own, which is kept in the control's GWLP_USERDATA. Not SetWindowSubclass: that looks
// its list up in a window property at every message, and under Wine each look-up is a call to
// the server, several for every control's first paint.
void StandInFront(HWND w, WNDPROC proc) {
    const LONG_PTR own = ::SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
    ::SetWindowLongPtrW(w, GWLP_USERDATA, own);
}

LRESULT CallOwn(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    const auto own = reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(w, GWLP_USERDATA));
    return ::CallWindowProcW(own, w, msg, wp, lp);
}

bool HasFrame(HWND w) {
    RECT window{}, client{};
    ::GetWindowRect(w, &window);
    ::GetClientRect(w, &client);
    return window.right - window.left != client.right || window.bottom - window.top != client.bottom;
}

// A control without a frame has nothing to paint outside its client area, but Wine still takes a
// window DC for it at its first paint, which costs more than the control's own drawing. A frame a
// control gives itself (a progress bar without a theme has an edge) is still painted.
LRESULT CALLBACK AnyControl(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCPAINT && !HasFrame(w)) return 0;
    return CallOwn(w, msg, wp, lp);
}

// A click on a button presses it without taking the focus, as on the Linux desktop: after a click
// on "+", Space still plays. The button's own mouse handling would focus it, so the mouse is
// handled here; Tab, Space and Enter still reach the button as before.
LRESULT CALLBACK ClickWithoutFocus(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    const auto inside = [w, lp] {
        RECT r{};
        ::GetClientRect(w, &r);
        const POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
        return ::PtInRect(&r, pt) != FALSE;
    };
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            ::SetCapture(w);
            ::SendMessageW(w, BM_SETSTATE, TRUE, 0);
            return 0;
        case WM_MOUSEMOVE:
            if (::GetCapture() == w) ::SendMessageW(w, BM_SETSTATE, inside(), 0);
            return 0;
        case WM_LBUTTONUP: {
            if (::GetCapture() != w) return 0;
            const bool click = inside();
            ::ReleaseCapture();
            if (click)
                ::SendMessageW(::GetParent(w), WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(w), BN_CLICKED),
                               reinterpret_cast<LPARAM>(w));
            return 0;
        }
        case WM_CAPTURECHANGED:
            ::SendMessageW(w, BM_SETSTATE, FALSE, 0);
            return 0;
        default:
            return AnyControl(w, msg, wp, lp);
    }
}

// A click on a slider moves or drags it, and hands the focus back to where it was: after a click
// on the volume, the arrows move the timer.
LRESULT CALLBACK SlideWithoutFocus(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return AnyControl(w, msg, wp, lp);
    const HWND before = ::GetFocus();
    const LRESULT r = CallOwn(w, msg, wp, lp);
    if (before != w && ::GetFocus() == w) ::SetFocus(before ? before : ::GetParent(w));
    return r;
}

}  // namespace

void MainWindow::BuildMenu() {
    menu_ = ::CreateMenu();
    std::map<std::string, HMENU, std::less<>> popups;
    const auto items = WindowMenu();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuSpec& m = items[i];
        if (m.hidden) continue;
        const std::wstring caption = Widen(m.caption);
        if (!*m.parent) {
            HMENU popup = ::CreatePopupMenu();
            popups[m.name] = popup;
            ::AppendMenuW(menu_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(popup), caption.c_str());
            continue;
        }
        HMENU popup = popups.at(m.parent);
        if (std::string_view(m.caption) == "-") {
            ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT flags = MF_STRING | (m.enabled ? MF_ENABLED : MF_GRAYED);
        ::AppendMenuW(popup, flags, kMenuBase + i, caption.c_str());
    }
    ::SetMenu(hwnd_, menu_);
}

void MainWindow::BuildControls() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const auto layout = WindowLayout();
    // Each control is made where it stays, with its font: moving fifty controls afterwards costs
    // the start as much again.
    HDC measure = ::CreateCompatibleDC(nullptr);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const ControlSpec& c = layout[i];
        const wchar_t* cls = WC_STATICW;
        DWORD style = WS_CHILD | (c.hidden ? 0 : WS_VISIBLE);
        switch (c.kind) {
            case ControlKind::GroupBox:
                cls = WC_BUTTONW;
                style |= BS_GROUPBOX;
                break;
            case ControlKind::Label:
            case ControlKind::ScaleMark:
                style |= SS_NOPREFIX | (c.centred ? SS_CENTER | SS_CENTERIMAGE : SS_LEFT);
                break;
            case ControlKind::Button:
                cls = WC_BUTTONW;
                style |= BS_PUSHBUTTON | WS_TABSTOP;
                break;
            case ControlKind::TrackBar:
                cls = TRACKBAR_CLASSW;
                style |= TBS_HORZ | TBS_BOTTOM | TBS_AUTOTICKS | WS_TABSTOP;
                break;
            case ControlKind::ProgressBar:
                cls = PROGRESS_CLASSW;
                style |= PBS_SMOOTH;
                break;
            case ControlKind::Panel:
                break;
            case ControlKind::PaintBox:
                cls = kViewClassName;
                break;
            case ControlKind::ScrollBar:
                cls = WC_SCROLLBARW;
                style |= SBS_HORZ;
                break;
        }
        const HFONT font = FontFor(c);
        const RECT r = PlaceOf(c, font, measure);
        HWND w = ::CreateWindowExW(
            0, cls, Widen(c.caption).c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top, hwnd_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlBase + i)), instance, this);
        controls_[c.name] = w;
        ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (c.kind != ControlKind::PaintBox)
            StandInFront(w, c.kind == ControlKind::Button     ? ClickWithoutFocus
                            : c.kind == ControlKind::TrackBar ? SlideWithoutFocus
                                                              : AnyControl);
        if (c.kind == ControlKind::TrackBar) {
            ::SendMessageW(w, TBM_SETRANGE, FALSE, MAKELPARAM(c.minimum, c.maximum));
            ::SendMessageW(w, TBM_SETTICFREQ, 1, 0);
            ::SendMessageW(w, TBM_SETPAGESIZE, 0, 1);
            ::SendMessageW(w, TBM_SETPOS, TRUE, c.value);
        } else if (c.kind == ControlKind::ProgressBar) {
            ::SendMessageW(w, PBM_SETRANGE32, c.minimum, c.maximum);
            ::SendMessageW(w, PBM_SETPOS, c.value, 0);
        }
    }
    ::DeleteDC(measure);
    // Later controls stack over earlier ones, as in the table; the frames go below all, so that
    // the Tab order, which follows the stacking from the top, stays the table's.
    for (const ControlSpec& c : layout) {
        if (c.kind != ControlKind::GroupBox && c.kind != ControlKind::Panel) continue;
        HWND w = Control(c.name);
        ::SetWindowLongPtrW(w, GWL_STYLE, ::GetWindowLongPtrW(w, GWL_STYLE) | WS_CLIPSIBLINGS);
        ::SetWindowPos(w, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

HFONT MainWindow::FontFor(const ControlSpec& c) {
    const int pixels = c.fontPixels ? c.fontPixels : kWindowFontPixels;
    auto& font = fonts_[{pixels, c.bold}];
    if (!font)
        font = ::CreateFontW(-Scaled(pixels), 0, 0, 0, c.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                             DEFAULT_PITCH, fontFace_.c_str());
    return font;
}

RECT MainWindow::PlaceOf(const ControlSpec& c, HFONT font, HDC measure) const {
    const Rect r = ClientRect(c);
    // The edges are scaled, not the width: controls that meet in the table still meet.
    const int left = Scaled(r.left), top = Scaled(r.top);
    int width = Scaled(r.left + r.width) - left, height = Scaled(r.top + r.height) - top;
    // A label widens to its text, its place kept, where the font found is wider than the
    // designer's ("0" under a slider is 6 pixels wide in the table), and grows to the font's
    // height: no caption is cut at any scale.
    if (c.kind == ControlKind::Label || c.kind == ControlKind::ScaleMark) {
        const std::wstring text = Widen(*c.widest ? c.widest : c.caption);
        const HGDIOBJ old = ::SelectObject(measure, font);
        SIZE extent{};
        TEXTMETRICW metrics{};
        ::GetTextExtentPoint32W(measure, text.c_str(), static_cast<int>(text.size()), &extent);
        ::GetTextMetricsW(measure, &metrics);
        ::SelectObject(measure, old);
        width = std::max(width, static_cast<int>(extent.cx) + 1);
        height = std::max(height, static_cast<int>(metrics.tmHeight));
    }
    return RECT{left, top, left + width, top + height};
}

void MainWindow::Place() {
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
    fonts_.clear();
    HDC measure = ::CreateCompatibleDC(nullptr);
    for (const ControlSpec& c : WindowLayout()) {
        HWND w = Control(c.name);
        const HFONT font = FontFor(c);
        const RECT r = PlaceOf(c, font, measure);
        ::MoveWindow(w, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    ::DeleteDC(measure);
    SizeFrame();
}

void MainWindow::SizeFrame() {
    RECT frame{0, 0, Scaled(kClientWidth), Scaled(kClientHeight)};
    const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    ::AdjustWindowRectEx(&frame, style, TRUE, exStyle);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps makes the client area shorter than asked: grow by what is missing.
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    if (const int missing = Scaled(kClientHeight) - client.bottom; missing > 0)
        ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + missing,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
}

// A caption such as "+" says nothing to a screen reader: each control gets the table's name
// and description.
void MainWindow::Describe() {
    if (!accessible_) return;
    for (const ControlSpec& c : WindowLayout()) {
        if (!*c.accessibleName) continue;
        HWND w = Control(c.name);
        accessible_->SetHwndPropStr(w, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME,
                                    Widen(c.accessibleName).c_str());
        accessible_->SetHwndPropStr(w, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_DESCRIPTION,
                                    Widen(ControlDescription(c)).c_str());
    }
}

HWND MainWindow::Control(std::string_view name) const {
    const auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second;
}

std::string MainWindow::NameOf(HWND hwnd) const {
    for (const auto& [name, w] : controls_)
        if (w == hwnd) return name;
    return {};
}

}  // namespace quarnel
