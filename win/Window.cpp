#include "win/Window.h"

#include <commctrl.h>
#include <commdlg.h>
#include <imm.h>
#include <initguid.h>
#include <knownfolders.h>
#include <oleacc.h>
#include <shlobj.h>

#include <algorithm>

#include "export/win32/WinFile.h"
#include "form/Keys.h"
#include "win/Output.h"
#include "win/ViewScale.h"

namespace quarnel {

namespace {

constexpr const wchar_t* kViewClass = L"TPaintBox";

// The fonts tried after the window's own, in order: what Japanese Windows brings.
constexpr const wchar_t* kFallbackFaces[] = {L"MS PGothic", L"Meiryo UI", L"Yu Gothic UI", L"MS UI Gothic",
                                             L"MS Gothic"};

int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FontPresent(const wchar_t* face) {
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    HDC dc = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(dc, &lf, FontFound, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, dc);
    return found;
}

std::wstring ChooseFontFace() {
    const std::wstring own = Widen(kWindowFont);
    if (FontPresent(own.c_str())) return own;
    for (const wchar_t* face : kFallbackFaces)
        if (FontPresent(face)) return face;
    return L"MS Shell Dlg 2";
}

// The yes and no buttons of the question box carry the program's own captions whatever the
// system's language: the box is found as it is activated on this thread.
LRESULT CALLBACK CaptionHook(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wp);
        if (HWND yes = ::GetDlgItem(box, IDYES)) ::SetWindowTextW(yes, Widen(kYesCaption).c_str());
        if (HWND no = ::GetDlgItem(box, IDNO)) ::SetWindowTextW(no, Widen(kNoCaption).c_str());
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

int Box(HWND owner, std::string_view text, const wchar_t* title, UINT type) {
    HHOOK hook = ::SetWindowsHookExW(WH_CBT, CaptionHook, nullptr, ::GetCurrentThreadId());
    const int answer = ::MessageBoxW(owner, Widen(text).c_str(), title, type);
    if (hook) ::UnhookWindowsHookEx(hook);
    return answer;
}

// The key as the key table names it, from a key-down message; empty for a key it has not.
std::string KeyName(WPARAM vk) {
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    const bool alt = ::GetKeyState(VK_MENU) < 0;
    if (alt) return {};
    if (ctrl) {
        switch (vk) {
            case VK_OEM_PLUS:
            case VK_ADD:
                return "Ctrl++";
            case VK_OEM_MINUS:
            case VK_SUBTRACT:
                return "Ctrl+-";
            case '0':
            case VK_NUMPAD0:
                return "Ctrl+0";
            default:
                return {};
        }
    }
    // With Shift a letter, Space or an arrow is another key, one the table does not have.
    if (::GetKeyState(VK_SHIFT) < 0) return {};
    if (vk >= 'A' && vk <= 'Z') return std::string(1, static_cast<char>(vk));
    switch (vk) {
        case VK_SPACE:
            return "Space";
        case VK_UP:
            return "Up";
        case VK_DOWN:
            return "Down";
        case VK_LEFT:
            return "Left";
        case VK_RIGHT:
            return "Right";
        default:
            return {};
    }
}

// A click on a button presses it without taking the focus, as on the Linux desktop: after a click
// on "+", Space still plays. The button's own mouse handling would focus it, so the mouse is
// handled here; Tab, Space and Enter still reach the button as before.
LRESULT CALLBACK ClickWithoutFocus(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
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
            return ::DefSubclassProc(w, msg, wp, lp);
    }
}

// A click on a slider moves or drags it, and hands the focus back to where it was: after a click
// on the volume, the arrows move the timer.
LRESULT CALLBACK SlideWithoutFocus(HWND w, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg != WM_LBUTTONDOWN && msg != WM_LBUTTONDBLCLK) return ::DefSubclassProc(w, msg, wp, lp);
    const HWND before = ::GetFocus();
    const LRESULT r = ::DefSubclassProc(w, msg, wp, lp);
    if (before != w && ::GetFocus() == w) ::SetFocus(before ? before : ::GetParent(w));
    return r;
}

// Escape closes the menu, not just its list: the menu bar would keep the keys, and Q or P would do
// nothing, unlike on the Linux desktop. Hooked while a menu of the window is open.
LRESULT CALLBACK EscapeEndsMenu(int code, WPARAM wp, LPARAM lp) {
    const MSG* msg = reinterpret_cast<const MSG*>(lp);
    if (code == MSGF_MENU && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        ::EndMenu();
        return TRUE;
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

MainWindow::MainWindow()
    : black_(::CreateSolidBrush(RGB(0, 0, 0))),
      teal_(::CreateSolidBrush(RGB(kTeal.r, kTeal.g, kTeal.b))),
      highlightText_(::CreateSolidBrush(::GetSysColor(COLOR_HIGHLIGHTTEXT))) {}

MainWindow::~MainWindow() {
    form_.reset();
    if (accessible_) accessible_->Release();
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
    ::DeleteObject(black_);
    ::DeleteObject(teal_);
    ::DeleteObject(highlightText_);
}

bool MainWindow::Create(int show) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!::RegisterClassExW(&wc)) return false;
    WNDCLASSEXW view{};
    view.cbSize = sizeof view;
    view.lpfnWndProc = ViewProc;
    view.hInstance = instance;
    view.hCursor = wc.hCursor;
    view.lpszClassName = kViewClass;
    if (!::RegisterClassExW(&view)) return false;

    HDC screen = ::GetDC(nullptr);
    dpi_ = static_cast<UINT>(::GetDeviceCaps(screen, LOGPIXELSY));
    ::ReleaseDC(nullptr, screen);
    fontFace_ = ChooseFontFace();

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    hwnd_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, Widen(kWindowTitle).c_str(), style,
                              CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this);
    if (!hwnd_) return false;
    if (FAILED(::CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                  reinterpret_cast<void**>(&accessible_))))
        accessible_ = nullptr;
    BuildMenu();
    BuildControls();
    // The keys are the program's, never text: with the Japanese IME on (as it usually is), Q or
    // Space would go into a composition. The window and its controls get no input context; the
    // save dialog, a window of its own, keeps the IME for a Japanese file name.
    // IACE_CHILDREN reaches the controls only: the window itself, which has the focus when no
    // control has, is given none on its own.
    ::ImmAssociateContext(hwnd_, nullptr);
    ::ImmAssociateContextEx(hwnd_, nullptr, IACE_CHILDREN);
    Place();
    Describe();

    // The output posts from its own window's procedure on this thread, never from inside a
    // call of the form, so a notification goes to the form at once.
    NotificationPoster post = [this](const DeviceNotification& n) {
        if (form_) form_->OnDeviceNotification(n);
    };
    std::unique_ptr<WaveOutOutput> output = MakeWindowOutput(std::move(post));
    output_ = output.get();
    // The save dialog opens in the user's documents the first time.
    std::string documents;
    PWSTR path = nullptr;
    // A documents folder that is not there (a redirected one, offline) would leave the dialog
    // nowhere to open: it then opens where the system chooses.
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) {
        const DWORD attributes = ::GetFileAttributesW(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            documents = Narrow(path);
    }
    ::CoTaskMemFree(path);
    form_ = std::make_unique<Form>(static_cast<FormFace&>(*this), std::move(output), std::move(documents));

    ::ShowWindow(hwnd_, show);
    ::UpdateWindow(hwnd_);
    return true;
}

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
                cls = kViewClass;
                break;
            case ControlKind::ScrollBar:
                cls = WC_SCROLLBARW;
                style |= SBS_HORZ;
                break;
        }
        HWND w = ::CreateWindowExW(0, cls, Widen(c.caption).c_str(), style, 0, 0, 0, 0, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kControlBase + i)), instance,
                                   this);
        controls_[c.name] = w;
        if (c.kind == ControlKind::Button) ::SetWindowSubclass(w, ClickWithoutFocus, 0, 0);
        if (c.kind == ControlKind::TrackBar) {
            ::SetWindowSubclass(w, SlideWithoutFocus, 0, 0);
            ::SendMessageW(w, TBM_SETRANGE, FALSE, MAKELPARAM(c.minimum, c.maximum));
            ::SendMessageW(w, TBM_SETTICFREQ, 1, 0);
            ::SendMessageW(w, TBM_SETPAGESIZE, 0, 1);
            ::SendMessageW(w, TBM_SETPOS, TRUE, c.value);
        } else if (c.kind == ControlKind::ProgressBar) {
            ::SendMessageW(w, PBM_SETRANGE32, c.minimum, c.maximum);
            ::SendMessageW(w, PBM_SETPOS, c.value, 0);
        }
    }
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

void MainWindow::Place() {
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
    fonts_.clear();
    for (const ControlSpec& c : WindowLayout()) {
        HWND w = Control(c.name);
        const Rect r = ClientRect(c);
        // The edges are scaled, not the width: controls that meet in the table still meet.
        const int left = Scaled(r.left), top = Scaled(r.top);
        int width = Scaled(r.left + r.width) - left, height = Scaled(r.top + r.height) - top;
        const HFONT font = FontFor(c);
        // A label widens to its text, its place kept, where the font found is wider than the
        // designer's ("0" under a slider is 6 pixels wide in the table), and grows to the font's
        // height: no caption is cut at any scale.
        if (c.kind == ControlKind::Label || c.kind == ControlKind::ScaleMark) {
            const std::wstring text = Widen(*c.widest ? c.widest : c.caption);
            HDC dc = ::GetDC(w);
            const HGDIOBJ old = ::SelectObject(dc, font);
            SIZE extent{};
            TEXTMETRICW metrics{};
            ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
            ::GetTextMetricsW(dc, &metrics);
            ::SelectObject(dc, old);
            ::ReleaseDC(w, dc);
            width = std::max(width, static_cast<int>(extent.cx) + 1);
            height = std::max(height, static_cast<int>(metrics.tmHeight));
        }
        ::MoveWindow(w, left, top, width, height, FALSE);
        ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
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

bool MainWindow::TranslateKey(const MSG& msg) {
    if (!form_ || (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)) return false;
    if (msg.hwnd != hwnd_ && ::GetParent(msg.hwnd) != hwnd_) return false;
    const std::string key = KeyName(msg.wParam);
    if (key.empty()) return false;
    return form_->KeyPress(key, kDesktopKey, NameOf(::GetFocus()));
}

LRESULT CALLBACK MainWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->Handle(msg, wp, lp) : ::DefWindowProcW(hwnd, msg, wp, lp);
}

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
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

// The form's raster scaled to fill the view's box, whatever the display scale (ViewScale.h says
// how, and why nearest-neighbour).
void MainWindow::PaintView(HWND view, HDC dc) {
    RECT box{};
    ::GetClientRect(view, &box);
    if (!form_) {
        ::FillRect(dc, &box, teal_);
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

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            if (!form_) break;
            const int id = LOWORD(wp);
            const auto menu = WindowMenu();
            if (HIWORD(wp) == 0 && lp == 0 && id >= kMenuBase &&
                id < kMenuBase + static_cast<int>(menu.size())) {
                form_->Click(menu[id - kMenuBase].name);
                return 0;
            }
            const auto layout = WindowLayout();
            if (HIWORD(wp) == BN_CLICKED && id >= kControlBase &&
                id < kControlBase + static_cast<int>(layout.size()) &&
                layout[id - kControlBase].kind == ControlKind::Button) {
                form_->Click(layout[id - kControlBase].name);
                return 0;
            }
            break;
        }
        case WM_HSCROLL: {
            HWND bar = reinterpret_cast<HWND>(lp);
            if (!form_ || !bar || LOWORD(wp) == TB_ENDTRACK) break;
            const std::string name = NameOf(bar);
            const int position = static_cast<int>(::SendMessageW(bar, TBM_GETPOS, 0, 0));
            if (position != form_->Value(name)) form_->SliderMoved(name, position);
            return 0;
        }
        case WM_TIMER:
            // Timer1 ends a play: a device that stands still by then is lost, and told so.
            if (form_ && wp == 1 && output_) output_->CheckStill();
            if (form_) form_->TimerFired(wp == 1 ? "Timer1" : "Timer2");
            return 0;
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wp);
            const ControlSpec* c = FindControl(NameOf(reinterpret_cast<HWND>(lp)));
            switch (c ? c->colours : Colours::Inherited) {
                case Colours::WhiteOnBlack:
                    ::SetTextColor(dc, RGB(255, 255, 255));
                    ::SetBkColor(dc, RGB(0, 0, 0));
                    return reinterpret_cast<LRESULT>(black_);
                case Colours::BlackOnHighlightText:
                    ::SetTextColor(dc, RGB(0, 0, 0));
                    ::SetBkColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
                    return reinterpret_cast<LRESULT>(highlightText_);
                case Colours::Teal:
                    ::SetBkColor(dc, RGB(kTeal.r, kTeal.g, kTeal.b));
                    return reinterpret_cast<LRESULT>(teal_);
                case Colours::Inherited:
                    break;
            }
            // Labels, frames and sliders on the window's own face colour.
            ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_DPICHANGED: {
            dpi_ = HIWORD(wp);
            const RECT* suggested = reinterpret_cast<const RECT*>(lp);
            ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                           suggested->right - suggested->left, suggested->bottom - suggested->top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            Place();
            return 0;
        }
        case WM_ENTERMENULOOP:
            if (!menuHook_)
                menuHook_ =
                    ::SetWindowsHookExW(WH_MSGFILTER, EscapeEndsMenu, nullptr, ::GetCurrentThreadId());
            break;
        case WM_EXITMENULOOP:
            if (menuHook_) ::UnhookWindowsHookEx(menuHook_);
            menuHook_ = nullptr;
            break;
        case WM_CLOSE:
            if (form_) form_->FormClose();
            ::DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(hwnd_, msg, wp, lp);
}

void MainWindow::ShowValue(std::string_view control, std::string_view text) {
    HWND w = Control(control);
    if (!w) return;
    const ControlSpec* c = FindControl(control);
    if (c && c->kind == ControlKind::Label) ::SetWindowTextW(w, Widen(text).c_str());
    if (accessible_)
        accessible_->SetHwndPropStr(w, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_VALUE, Widen(text).c_str());
    ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, w, OBJID_CLIENT, CHILDID_SELF);
}

void MainWindow::SetEnabled(std::string_view control, bool enabled) {
    if (HWND w = Control(control)) {
        ::EnableWindow(w, enabled);
        return;
    }
    const auto menu = WindowMenu();
    for (std::size_t i = 0; i < menu.size(); ++i) {
        if (control != menu[i].name) continue;
        ::EnableMenuItem(menu_, static_cast<UINT>(kMenuBase + i),
                         MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
        ::DrawMenuBar(hwnd_);
    }
}

void MainWindow::SetValue(std::string_view control, int value) {
    HWND w = Control(control);
    if (!w) return;
    const ControlSpec* c = FindControl(control);
    if (c && c->kind == ControlKind::ProgressBar)
        ::SendMessageW(w, PBM_SETPOS, value, 0);
    else
        ::SendMessageW(w, TBM_SETPOS, TRUE, value);
}

void MainWindow::SetMaximum(std::string_view control, int maximum) {
    HWND w = Control(control);
    if (!w) return;
    const ControlSpec* c = FindControl(control);
    if (c && c->kind == ControlKind::ProgressBar)
        ::SendMessageW(w, PBM_SETRANGE32, c->minimum, maximum);
    else
        ::SendMessageW(w, TBM_SETRANGEMAX, TRUE, maximum);
}

void MainWindow::SetTimer(std::string_view timer, int intervalMs, bool armed) {
    const UINT_PTR id = timer == "Timer1" ? 1 : 2;
    if (armed)
        ::SetTimer(hwnd_, id, static_cast<UINT>(intervalMs), nullptr);
    else
        ::KillTimer(hwnd_, id);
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

void MainWindow::CloseWindow() {
    ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

void MainWindow::AskSaveFileName(const SaveDialogRequest& request,
                                 std::function<void(std::optional<std::string>)> answer) {
    std::wstring filter =
        Widen(request.filterDescription) + L'\0' + Widen(request.filterPattern) + L'\0' + L'\0';
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring proposed = Widen(request.proposed);
    std::copy_n(proposed.begin(), std::min(proposed.size(), file.size() - 1), file.begin());
    const std::wstring title = Widen(request.title);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.c_str();
    // The save command asks about replacing a file and adds ".wav" itself.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!::GetSaveFileNameW(&ofn)) return answer(std::nullopt);
    answer(Narrow(file.data()));
}

void MainWindow::Information(std::string_view text, std::function<void()> done) {
    Box(hwnd_, text, Widen(kInformationTitle).c_str(), MB_OK | MB_ICONINFORMATION);
    done();
}

void MainWindow::AskYesNo(std::string_view text, std::function<void(bool)> answer) {
    answer(Box(hwnd_, text, Widen(kInformationTitle).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES);
}

void MainWindow::Warning(std::string_view text, std::function<void()> done) {
    Box(hwnd_, text, Widen(kWarningTitle).c_str(), MB_OK | MB_ICONWARNING);
    done();
}

bool MainWindow::FileExists(std::string_view name) {
    return WaveNameExistsWin32(Widen(name));
}

void MainWindow::StoreFile(std::string_view name, std::vector<uint8_t> bytes,
                           std::function<void(std::string failure)> done) {
    done(DescribeWinWriteError(ReplaceFileWin32(Widen(name), bytes)));
}

CivilDate MainWindow::Today() {
    return LocalToday();
}

std::string_view MainWindow::PathSeparators() const {
    return "\\/";
}

}  // namespace quarnel
