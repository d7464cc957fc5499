// behaviour_probe COMMANDS: takes the behaviour suite's steps on the running program's window from
// a second process, with real input (SendInput), and reads back what the user would see.
// tests/win/behaviour.py hands it one command a line by appending to the file COMMANDS; for the
// command numbered N it prints "N ok", "N ok JSON" or "N FAIL why" on a line of its own.
//
//   click NAME | dclick NAME   a click (a double click) in the middle of the control; on a slider,
//                              on its thumb
//   drag NAME DX               the slider's thumb dragged DX pixels to the right
//   key K                      one key as the suite names it (Q, Shift+Q, Space, ZoomIn, Alt+F …)
//   title                      a click on the title of the first menu (ファイル)
//   item N                     a click on the N-th item (from 0) of the open menu
//   outside                    a click on the empty client area
//   type TEXT                  the focused field's text selected, then TEXT typed
//   button ID                  a click on that button of the open box or dialog (1 OK, 2 キャンセル,
//                              6 はい, 7 いいえ)
//   state                      the window as JSON: digits, zoom, sliders, enabled, focus, box, dialog
//   view FILE                  the view's box as shown on the screen, RGBA, to FILE; prints its size
//   captions DPI FACE          the captions that the font FACE at DPI would not show whole in their
//                              controls, as JSON
//   frame                      the focused control, if it hides its focus frame, as JSON
//   ime DLL                    loads DLL (ime_check) into the program, once; prints the ids of its
//                              windows that have an input context, and its current folder
//   quit                       ends the probe
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "form/Layout.h"
#include "tests/support/DigitControls.h"
#include "tests/win/Driver.h"

namespace {

constexpr int kControlBase = 1000;  // the window's ids: this plus the place in the layout table

std::string Narrow(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring Widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
    return out;
}

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '\r') continue;
        out += c;
    }
    return out + "\"";
}

std::string TextOf(HWND w) {
    wchar_t buffer[2048] = {};
    SendMessageTimeoutW(w, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000,
                        nullptr);
    return Narrow(buffer);
}

std::wstring ClassOf(HWND w) {
    wchar_t buffer[64] = {};
    GetClassNameW(w, buffer, 64);
    return buffer;
}

int IndexOf(const std::string& name) {
    const auto layout = quarnel::WindowLayout();
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (name == layout[i].name) return static_cast<int>(i);
    return -1;
}

HWND main_ = nullptr;
DWORD process_ = 0;
DWORD thread_ = 0;

HWND Control(const std::string& name) {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : GetDlgItem(main_, kControlBase + i);
}

std::string NameOf(HWND w) {
    if (!w || GetParent(w) != main_) return {};
    const int i = GetDlgCtrlID(w) - kControlBase;
    const auto layout = quarnel::WindowLayout();
    return i >= 0 && i < static_cast<int>(layout.size()) ? layout[i].name : "";
}

void Send(std::vector<INPUT> in) {
    SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
    Sleep(60);  // the program's thread takes the input before the next command reads it
}

INPUT Mouse(DWORD flags, POINT at = {}) {
    INPUT i{};
    i.type = INPUT_MOUSE;
    i.mi.dwFlags = flags;
    if (flags & MOUSEEVENTF_ABSOLUTE) {
        i.mi.dx = MulDiv(at.x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
        i.mi.dy = MulDiv(at.y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
    }
    return i;
}

void ClickAt(POINT at, int times = 1) {
    std::vector<INPUT> in{Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at)};
    Send(in);
    in.clear();
    for (int n = 0; n < times; ++n) {
        in.push_back(Mouse(MOUSEEVENTF_LEFTDOWN));
        in.push_back(Mouse(MOUSEEVENTF_LEFTUP));
    }
    Send(in);
}

INPUT KeyInput(WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return i;
}

// The suite's keys: the zoom keys are the desktop's Ctrl + +, Ctrl + - and Ctrl + 0.
bool Key(const std::string& name) {
    struct Named {
        const char* name;
        WORD vk;
    };
    static constexpr Named kKeys[] = {{"Space", VK_SPACE}, {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE},
                                      {"Tab", VK_TAB},     {"Up", VK_UP},        {"Down", VK_DOWN},
                                      {"Left", VK_LEFT},   {"Right", VK_RIGHT}};
    static constexpr Named kZoom[] = {{"ZoomIn", VK_OEM_PLUS}, {"ZoomOut", VK_OEM_MINUS}, {"ZoomReset", '0'}};
    static constexpr Named kModifiers[] = {{"Shift+", VK_SHIFT}, {"Alt+", VK_MENU}, {"Ctrl+", VK_CONTROL}};
    std::vector<WORD> mods;
    std::string k = name;
    WORD vk = 0;
    for (const Named& z : kZoom)
        if (k == z.name) {
            mods.push_back(VK_CONTROL);
            vk = z.vk;
        }
    for (bool more = !vk; more;) {
        more = false;
        for (const Named& m : kModifiers)
            if (k.rfind(m.name, 0) == 0) {
                mods.push_back(m.vk);
                k = k.substr(std::string(m.name).size());
                more = true;
            }
    }
    if (!vk && k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z') vk = static_cast<WORD>(k[0]);
    for (const Named& n : kKeys)
        if (!vk && k == n.name) vk = n.vk;
    if (!vk) return false;
    std::vector<INPUT> in;
    for (WORD m : mods) in.push_back(KeyInput(m, false));
    in.push_back(KeyInput(vk, false));
    in.push_back(KeyInput(vk, true));
    for (auto m = mods.rbegin(); m != mods.rend(); ++m) in.push_back(KeyInput(*m, true));
    Send(in);
    return true;
}

POINT Centre(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(w, &p);
    return p;
}

// The slider's thumb, asked of the slider in the program's own memory: the rectangle is written
// through a pointer.
bool Thumb(HWND bar, POINT* at) {
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_);
    if (!process) return false;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    RECT r{};
    bool ok = false;
    if (remote) {
        SendMessageW(bar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(remote));
        ok = ReadProcessMemory(process, remote, &r, sizeof r, nullptr) && r.right > r.left;
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    if (!ok) return false;
    *at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(bar, at);
    return true;
}

struct Found {
    std::vector<HWND> windows;
};

BOOL CALLBACK Collect(HWND w, LPARAM lp) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == process_ && IsWindowVisible(w)) reinterpret_cast<Found*>(lp)->windows.push_back(w);
    return TRUE;
}

// The program's visible windows of that class: its boxes and dialogs are #32770, a menu #32768.
std::vector<HWND> Windows(const wchar_t* cls) {
    Found found;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&found));
    std::vector<HWND> out;
    for (HWND w : found.windows)
        if (ClassOf(w) == cls) out.push_back(w);
    return out;
}

HWND SaveDialog() {
    for (HWND w : Windows(L"#32770"))
        if (TextOf(w) == "Wave 保存") return w;
    return nullptr;
}

HWND MessageBoxWindow() {
    for (HWND w : Windows(L"#32770"))
        if (GetDlgItem(w, 0xFFFF) && TextOf(w) != "Wave 保存") return w;
    return nullptr;
}

HWND NameField(HWND dialog) {
    HWND name = GetDlgItem(dialog, 0x47c);  // the name box of the system's save dialog
    if (name) {
        if (HWND edit = FindWindowExW(name, nullptr, L"Edit", nullptr)) return edit;
        return name;
    }
    return GetDlgItem(dialog, 0x480);
}

// The name field, or the edit inside it, or an edit of its id (Wine's dialog has one of each).
bool NameFocused(HWND dialog, HWND name, HWND focus) {
    if (!focus || !name) return false;
    if (focus == name || GetParent(focus) == name) return true;
    const int id = GetDlgCtrlID(focus);
    return (id == 0x47c || id == 0x480) && GetAncestor(focus, GA_ROOT) == dialog;
}

HWND Focus() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(thread_, &info) ? info.hwndFocus : nullptr;
}

std::string State() {
    std::string digits;
    for (const char* d : quarnel::support::DigitLabels()) digits += TextOf(Control(d));
    std::string json = "{\"digits\":" + Json(digits) + ",\"zoom\":" + Json(TextOf(Control("Label10")));
    json += ",\"values\":{";
    bool first = true;
    for (const char* s : {"LeftVolBar", "TrackBar1"}) {
        json += std::string(first ? "" : ",") + Json(s) + ":" +
                std::to_string(SendMessageW(Control(s), TBM_GETPOS, 0, 0));
        first = false;
    }
    json += "},\"enabled\":{";
    first = true;
    for (const quarnel::ControlSpec& c : quarnel::WindowLayout()) {
        if (c.kind != quarnel::ControlKind::Button && c.kind != quarnel::ControlKind::TrackBar) continue;
        json += std::string(first ? "" : ",") + Json(c.name) + ":" +
                (IsWindowEnabled(Control(c.name)) ? "true" : "false");
        first = false;
    }
    const HWND focus = Focus();
    const std::string focused = NameOf(focus);
    json += "},\"focus\":" + (focused.empty() ? std::string("null") : Json(focused));
    if (HWND box = MessageBoxWindow()) {
        const std::string title = TextOf(box);
        const char* kind = GetDlgItem(box, IDYES) ? "question" : title == "警告" ? "warning" : "information";
        std::string buttons;
        for (int id : {IDOK, IDYES, IDNO})
            if (HWND b = GetDlgItem(box, id)) {
                if (!buttons.empty()) buttons += ',';
                buttons += Json(TextOf(b));
            }
        json += ",\"box\":{\"kind\":" + Json(kind) + ",\"title\":" + Json(title) +
                ",\"text\":" + Json(TextOf(GetDlgItem(box, 0xFFFF))) + ",\"buttons\":[" + buttons + "]}";
    } else {
        json += ",\"box\":null";
    }
    if (HWND dialog = SaveDialog()) {
        const HWND name = NameField(dialog);
        json += ",\"dialog\":\"save\",\"proposed\":" + Json(TextOf(name)) +
                ",\"nameFocused\":" + (NameFocused(dialog, name, focus) ? "true" : "false");
    } else {
        json += ",\"dialog\":null";
    }
    json += ",\"menuOpen\":" + std::string(Windows(L"#32768").empty() ? "false" : "true");
    return json + "}";
}

std::string View(const std::string& file) {
    int w = 0, h = 0;
    const std::vector<uint8_t> pixels = quarnel::driver::ScreenRgba(Control("PaintBox1"), &w, &h);
    std::ofstream(Widen(file).c_str(), std::ios::binary)
        .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + "}";
}

std::string CutCaptions(int dpi, const std::wstring& face) {
    std::string json = "{\"cut\":[";
    bool first = true;
    HDC dc = GetDC(nullptr);
    for (const quarnel::ControlSpec& c : quarnel::WindowLayout()) {
        using K = quarnel::ControlKind;
        if (c.hidden || !*c.caption || (c.kind != K::Label && c.kind != K::ScaleMark && c.kind != K::Button))
            continue;
        HWND w = Control(c.name);
        const int pixels = c.fontPixels ? c.fontPixels : quarnel::kWindowFontPixels;
        HFONT font = CreateFontW(-MulDiv(pixels, dpi, 96), 0, 0, 0, c.bold ? FW_BOLD : FW_NORMAL, FALSE,
                                 FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                 CLEARTYPE_QUALITY, DEFAULT_PITCH, face.c_str());
        const HGDIOBJ old = SelectObject(dc, font);
        // A label may show its widest caption; what it shows now is read from it.
        std::wstring text = Widen(*c.widest ? c.widest : c.caption);
        const std::wstring now = Widen(TextOf(w));
        SIZE extent{}, shown{};
        TEXTMETRICW metrics{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        GetTextExtentPoint32W(dc, now.c_str(), static_cast<int>(now.size()), &shown);
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        DeleteObject(font);
        RECT r{};
        GetClientRect(w, &r);
        const int need = std::max(extent.cx, shown.cx);
        // A button's caption keeps clear of its edges.
        const bool whole = c.kind == K::Button ? need + 4 * GetSystemMetrics(SM_CXEDGE) <= r.right
                                               : need <= r.right && metrics.tmHeight <= r.bottom;
        if (whole) continue;
        if (!first) json += ',';
        json +=
            Json(std::string(c.name) + " " + std::to_string(need) + "x" + std::to_string(metrics.tmHeight) +
                 " in " + std::to_string(r.right) + "x" + std::to_string(r.bottom));
        first = false;
    }
    ReleaseDC(nullptr, dc);
    return json + "]}";
}

std::string InputContexts(const std::string& dll) {
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, process_);
    if (!process) return "FAIL cannot open the program's process";
    const std::wstring path = Widen(dll);
    const SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT, PAGE_READWRITE);
    std::string failure;
    if (!remote || !WriteProcessMemory(process, remote, path.c_str(), bytes, nullptr)) {
        failure = "FAIL cannot write into the program";
    } else {
        // kernel32 lies at the same address in every process.
        auto load = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
        HANDLE thread = CreateRemoteThread(process, nullptr, 0, load, remote, 0, nullptr);
        if (!thread)
            failure = "FAIL cannot start a thread in the program";
        else {
            WaitForSingleObject(thread, 10000);
            CloseHandle(thread);
        }
    }
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    if (!failure.empty()) return failure;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring result = std::wstring(temp) + L"quarnel-ime-" + std::to_wstring(process_) + L".txt";
    for (int n = 0; n < 500; ++n) {
        std::ifstream in(result.c_str(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0) {
            std::string json = "{\"withContext\":[", cwd;
            std::size_t at = 0;
            bool first = true;
            for (auto nl = text.find('\n'); nl != std::string::npos; at = nl + 1, nl = text.find('\n', at)) {
                const std::string line = text.substr(at, nl - at);
                if (line == "end") break;
                if (line.rfind("cwd ", 0) == 0) {
                    cwd = line.substr(4);
                    continue;
                }
                const int id = std::atoi(line.c_str()) - kControlBase;
                const auto layout = quarnel::WindowLayout();
                const std::string name = line == "window" || line == "no window"           ? line
                                         : id >= 0 && id < static_cast<int>(layout.size()) ? layout[id].name
                                                                                           : "id " + line;
                if (!first) json += ',';
                json += Json(name);
                first = false;
            }
            return json + "],\"cwd\":" + Json(cwd) + "}";
        }
        Sleep(10);
    }
    return "FAIL the check in the program wrote nothing";
}

// One command; an empty answer is "ok", one starting with "FAIL" a failure, another is data.
std::string Run(const std::string& line) {
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "click" || verb == "dclick") {
        HWND w = Control(arg);
        if (!w) return "FAIL no control " + arg;
        POINT at = Centre(w);
        if (ClassOf(w) == TRACKBAR_CLASSW && !Thumb(w, &at)) return "FAIL no thumb of " + arg;
        ClickAt(at, verb == "dclick" ? 2 : 1);
        return {};
    }
    if (verb == "key") return Key(arg) ? "" : "FAIL no key " + arg;
    if (verb == "drag") {
        const auto gap = arg.find(' ');
        HWND bar = Control(arg.substr(0, gap));
        POINT at{};
        if (!bar || !Thumb(bar, &at)) return "FAIL no thumb of " + arg;
        Send({Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, at)});
        Send({Mouse(MOUSEEVENTF_LEFTDOWN)});
        const int dx = std::atoi(arg.c_str() + gap + 1);
        for (int i = 1; i <= 5; ++i)
            Send({Mouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, {at.x + dx * i / 5, at.y})});
        Send({Mouse(MOUSEEVENTF_LEFTUP)});
        return {};
    }
    if (verb == "title") {
        // The menu bar lies just above the client area; its first title starts at the left.
        POINT at{0, 0};
        ClientToScreen(main_, &at);
        at.x += GetSystemMetrics(SM_CXMENUSIZE) / 2 + 12;
        at.y -= GetSystemMetrics(SM_CYMENU) / 2 + 1;
        ClickAt(at);
        return {};
    }
    if (verb == "item") {
        const std::vector<HWND> menus = Windows(L"#32768");
        if (menus.empty()) return "FAIL no menu open";
        RECT r{};
        GetWindowRect(menus.back(), &r);
        // The items of the file menu: Wave 保存, a separator, 終了; a caption's row is as high as
        // the menu bar, a separator's about half of it.
        const int row = GetSystemMetrics(SM_CYMENU);
        const int n = std::stoi(arg);
        const int y = r.top + 3 + (n == 0 ? row / 2 : row + row / 2 + row / 2);
        ClickAt({r.left + 30, y});
        return {};
    }
    if (verb == "outside") {
        // The client area's corner, right of the view's panel and below it: no control is there.
        RECT client{};
        GetClientRect(main_, &client);
        POINT at{client.right - 3, client.bottom - 3};
        ClientToScreen(main_, &at);
        ClickAt(at);
        return {};
    }
    if (verb == "type") {
        HWND dialog = SaveDialog();
        HWND name = dialog ? NameField(dialog) : nullptr;
        if (!name) return "FAIL no name field";
        SendMessageW(name, EM_SETSEL, 0, -1);
        std::vector<INPUT> in;
        for (wchar_t c : Widen(arg)) {
            INPUT i{};
            i.type = INPUT_KEYBOARD;
            i.ki.wScan = c;
            i.ki.dwFlags = KEYEVENTF_UNICODE;
            in.push_back(i);
            i.ki.dwFlags |= KEYEVENTF_KEYUP;
            in.push_back(i);
        }
        if (in.empty()) return "FAIL an empty name";
        Send(in);
        return {};
    }
    if (verb == "button") {
        HWND owner = SaveDialog();
        if (HWND box = MessageBoxWindow()) owner = box;
        HWND button = owner ? GetDlgItem(owner, std::stoi(arg)) : nullptr;
        if (!button) return "FAIL no button " + arg;
        ClickAt(Centre(button));
        return {};
    }
    if (verb == "state") return State();
    if (verb == "view") return View(arg);
    if (verb == "ime") return InputContexts(arg);
    if (verb == "frame") {
        // The frame is drawn unless the window's keyboard cues hide it (WM_QUERYUISTATE).
        const HWND focus = Focus();
        const std::string name = NameOf(focus);
        if (name.empty()) return "FAIL no control has the focus";
        const LRESULT ui = SendMessageW(focus, WM_QUERYUISTATE, 0, 0);
        return "{\"hidden\":[" + ((ui & UISF_HIDEFOCUS) ? Json(name) : std::string()) + "]}";
    }
    if (verb == "captions") {
        const auto gap = arg.find(' ');
        return CutCaptions(std::atoi(arg.substr(0, gap).c_str()), Widen(arg.substr(gap + 1)));
    }
    return "FAIL no command " + verb;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: behaviour_probe COMMANDS\n");
        return 2;
    }
    for (int n = 0; n < 1500 && !main_; ++n) {
        main_ = FindWindowW(L"TDualWaveGen", nullptr);
        if (!main_ || !IsWindowVisible(main_) || !Control("PaintBox1")) main_ = nullptr, Sleep(20);
    }
    if (!main_) {
        std::printf("0 FAIL no window of class TDualWaveGen\n");
        return 1;
    }
    thread_ = GetWindowThreadProcessId(main_, &process_);
    SetForegroundWindow(main_);
    std::printf("0 ok\n");
    std::fflush(stdout);
    // The commands arrive one a line; a line is taken once it ends.
    std::size_t done = 0;
    std::string pending;
    for (int number = 1;;) {
        std::ifstream in(argv[1], std::ios::binary);
        in.seekg(static_cast<std::streamoff>(done));
        std::string chunk((std::istreambuf_iterator<char>(in)), {});
        const auto end = chunk.find('\n');
        if (end == std::string::npos) {
            Sleep(10);
            continue;
        }
        done += end + 1;
        const std::string line = chunk.substr(0, end);
        if (line == "quit") return 0;
        const std::string answer = Run(line);
        std::printf("%d %s%s\n", number++, answer.rfind("FAIL", 0) == 0 ? "" : "ok ", answer.c_str());
        std::fflush(stdout);
    }
}
