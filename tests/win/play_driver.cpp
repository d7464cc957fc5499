// Drives the running program's window from a second process, as a user's clicks would reach it,
// for the installer's test (is the installed program up, and gone again):
//
//   play_driver STEP...
//     Name       a click on the button of that designer name
//     Name=N     the track bar of that name moved to N
//     @disabled  waits until PlayBtn is greyed (a play has begun)
//     @enabled   waits until PlayBtn can be pressed again
//     @box       waits for a message box of the program, prints "box TITLE\tTEXT" and presses OK
//     @quit      closes the window and waits until it has gone
//
// Prints "FAIL ..." and exits 1 when a state does not come.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "form/Layout.h"
#include "tests/win/Driver.h"

namespace {

using namespace quarnel::driver;

constexpr int kControlBase = 1000;  // the window's ids: this plus the place in the layout table

int IdOf(const std::string& name) {
    const auto& layout = quarnel::WindowLayout();
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (layout[i].name == name) return kControlBase + static_cast<int>(i);
    Fail("no control " + name);
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK FindControl(HWND w, LPARAM lp) {
    auto* search = reinterpret_cast<ControlSearch*>(lp);
    if (GetDlgCtrlID(w) != search->id) return TRUE;
    search->found = w;
    return FALSE;
}

// The window builds its controls after it appears, so they are waited for.
HWND Control(HWND main, const std::string& name) {
    return WaitFor("the control " + name, [&] {
        ControlSearch search{IdOf(name), nullptr};
        EnumChildWindows(main, FindControl, reinterpret_cast<LPARAM>(&search));
        return search.found;
    });
}

struct BoxSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindBox(HWND w, LPARAM lp) {
    auto* search = reinterpret_cast<BoxSearch*>(lp);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == search->process && std::wstring(cls) == L"#32770" && IsWindowVisible(w)) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    const HWND main =
        WaitFor("the window TDualWaveGen", [] { return FindWindowW(L"TDualWaveGen", nullptr); });
    DWORD process = 0;
    GetWindowThreadProcessId(main, &process);
    const HWND play = Control(main, "PlayBtn");

    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "@disabled") {
            WaitFor("PlayBtn greyed", [&] { return !IsWindowEnabled(play); });
        } else if (step == "@enabled") {
            WaitFor("PlayBtn enabled", [&] { return IsWindowEnabled(play) != FALSE; });
        } else if (step == "@box") {
            const HWND box = WaitFor("a message box", [&] {
                BoxSearch search{process, nullptr};
                EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
                return search.found;
            });
            wchar_t title[256] = {};
            wchar_t text[1024] = {};
            GetWindowTextW(box, title, 256);
            GetDlgItemTextW(box, 0xFFFF, text, 1024);  // a message box's text
            std::string line = "box " + Narrow(title) + "\t" + OneLine(text);
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            WaitFor("the box to close", [&] { return !IsWindow(box); });
        } else if (step == "@quit") {
            PostMessageW(main, WM_CLOSE, 0, 0);
            WaitFor("the window to close", [&] { return !IsWindow(main); });
        } else if (const auto eq = step.find('='); eq != std::string::npos) {
            const HWND bar = Control(main, step.substr(0, eq));
            const int position = std::atoi(step.c_str() + eq + 1);
            SendMessageW(bar, TBM_SETPOS, TRUE, position);
            PostMessageW(GetParent(bar), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position),
                         reinterpret_cast<LPARAM>(bar));
        } else {
            const HWND button = Control(main, step);
            // Posted as the button itself sends it: a click that opens a box must not hold us.
            PostMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(IdOf(step), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
        }
    }
    return 0;
}
