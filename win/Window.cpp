#include "win/Window.h"

#include <commctrl.h>
#include <imm.h>
#include <initguid.h>
#include <oleacc.h>

#include "export/win32/WinFile.h"
#include "form/Keys.h"
#include "win/Dialogs.h"
#include "win/Fonts.h"
#include "win/KeyNames.h"
#include "win/Output.h"
#include "win/SystemCalls.h"

namespace quarnel {

namespace {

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

COLORREF Ref(Rgb c) {
    return RGB(c.r, c.g, c.b);
}

// A scheme's background; the system's highlight-text colour where the scheme gives none.
COLORREF Background(const SchemeColours& s) {
    return s.background ? Ref(*s.background) : ::GetSysColor(COLOR_HIGHLIGHTTEXT);
}

// A timer's id for SetTimer: its place in the layout's timers, from 1.
UINT_PTR TimerId(std::string_view name) {
    const auto timers = WindowTimers();
    for (std::size_t i = 0; i < timers.size(); ++i)
        if (name == timers[i].name) return i + 1;
    return 0;
}

const TimerSpec* TimerOf(UINT_PTR id) {
    const auto timers = WindowTimers();
    return id >= 1 && id <= timers.size() ? &timers[id - 1] : nullptr;
}

}  // namespace

MainWindow::MainWindow() {
    for (const Colours c : {Colours::WhiteOnBlack, Colours::BlackOnHighlightText, Colours::Teal})
        schemeBrushes_[c] = ::CreateSolidBrush(Background(ColoursOf(c)));
}

MainWindow::~MainWindow() {
    form_.reset();
    if (accessible_) accessible_->Release();
    for (auto& [key, font] : fonts_) ::DeleteObject(font);
    for (auto& [scheme, brush] : schemeBrushes_) ::DeleteObject(brush);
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
    view.lpszClassName = kViewClassName;
    if (!::RegisterClassExW(&view)) return false;

    HDC screen = ::GetDC(nullptr);
    dpi_ = static_cast<UINT>(::GetDeviceCaps(screen, LOGPIXELSY));
    ::ReleaseDC(nullptr, screen);
    fontFace_ = ChooseFontFace();

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    hwnd_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, Widen(kWindowTitle).c_str(), style,
                              CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr, instance, this);
    if (!hwnd_) return false;
    BuildMenu();
    BuildControls();
    // The keys are the program's, never text: with the Japanese IME on (as it usually is), Q or
    // Space would go into a composition. The window and its controls get no input context; the
    // save dialog, a window of its own, keeps the IME for a Japanese file name.
    // IACE_CHILDREN reaches the controls only: the window itself, which has the focus when no
    // control has, is given none on its own.
    ::ImmAssociateContext(hwnd_, nullptr);
    ::ImmAssociateContextEx(hwnd_, nullptr, IACE_CHILDREN);
    SizeFrame();

    // The output posts from its own window's procedure on this thread, never from inside a
    // call of the form, so a notification goes to the form at once.
    NotificationPoster post = [this](const DeviceNotification& n) {
        if (form_) form_->OnDeviceNotification(n);
    };
    std::unique_ptr<WaveOutOutput> output = MakeWindowOutput(std::move(post));
    output_ = output.get();
    // The save dialog opens in the user's documents the first time; shell32, which finds them, is
    // loaded then.
    form_ = std::make_unique<Form>(static_cast<FormFace&>(*this), std::move(output),
                                   FormPlatform{LocalToday, "\\/", DocumentsFolder});

    ::ShowWindow(hwnd_, show);
    ::UpdateWindow(hwnd_);
    return true;
}

void MainWindow::AfterFirstPaint() {
    const auto create = SystemCall<decltype(&::CoCreateInstance)>(L"ole32.dll", "CoCreateInstance");
    if (!create || FAILED(create(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                 reinterpret_cast<void**>(&accessible_))))
        accessible_ = nullptr;
    Describe();
    if (accessible_)
        for (const auto& [control, text] : unannounced_)
            accessible_->SetHwndPropStr(Control(control), OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_VALUE,
                                        Widen(text).c_str());
    unannounced_.clear();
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

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND: {
            if (!form_) break;
            const int id = LOWORD(wp);
            const auto menu = WindowMenu();
            if (HIWORD(wp) == 0 && lp == 0 && id >= kMenuBase &&
                id < kMenuBase + static_cast<int>(menu.size())) {
                if (menu[id - kMenuBase].acts) form_->Click(menu[id - kMenuBase].name);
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
        case WM_TIMER: {
            const TimerSpec* timer = TimerOf(wp);
            if (!form_ || !timer) break;
            // A device that stands still by a play's end is lost, and told so.
            if (timer->endsPlay && output_) output_->CheckStill();
            form_->TimerFired(timer->name);
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wp);
            const ControlSpec* c = FindControl(NameOf(reinterpret_cast<HWND>(lp)));
            if (c && c->colours != Colours::Inherited) {
                const SchemeColours scheme = ColoursOf(c->colours);
                if (scheme.text) ::SetTextColor(dc, Ref(*scheme.text));
                ::SetBkColor(dc, Background(scheme));
                return reinterpret_cast<LRESULT>(schemeBrushes_.at(c->colours));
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
    else
        unannounced_[std::string(control)] = text;  // given to the screen reader after the first paint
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

// The range first, so that the position is not clamped to the old one; a range that stands is
// not set again.
void MainWindow::SetValue(std::string_view control, int value, int maximum) {
    HWND w = Control(control);
    if (!w) return;
    const ControlSpec* c = FindControl(control);
    if (c && c->kind == ControlKind::ProgressBar) {
        if (::SendMessageW(w, PBM_GETRANGE, FALSE, 0) != maximum)
            ::SendMessageW(w, PBM_SETRANGE32, c->minimum, maximum);
        ::SendMessageW(w, PBM_SETPOS, value, 0);
    } else {
        if (::SendMessageW(w, TBM_GETRANGEMAX, 0, 0) != maximum) ::SendMessageW(w, TBM_SETRANGEMAX, TRUE, maximum);
        ::SendMessageW(w, TBM_SETPOS, TRUE, value);
    }
}

void MainWindow::SetTimer(std::string_view timer, int intervalMs, bool armed) {
    const UINT_PTR id = TimerId(timer);
    if (id == 0) return;
    if (armed)
        ::SetTimer(hwnd_, id, static_cast<UINT>(intervalMs), nullptr);
    else
        ::KillTimer(hwnd_, id);
}

void MainWindow::CloseWindow() {
    ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

}  // namespace quarnel
