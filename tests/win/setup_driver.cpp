// Goes through the installer's (or the uninstaller's) pages from a second process, as a teacher's
// clicks would, for the installer's tests under Wine:
//
//   setup_driver TITLE STEP...
//     TITLE      how the wizard's title begins (「… セットアップ」 or 「… アンインストール」)
//     @page TEXT waits until the wizard's main button reads TEXT… and can be pressed; prints
//                "page BUTTON\tBRANDING"
//     next       presses the main button (次へ, インストール, 完了 …)
//     cancel     presses キャンセル
//     norun      unticks the finish page's box that starts the program
//     @box       waits for a message box over the wizard, prints "box TEXT"
//     retry, no  answers it with 再試行 or キャンセル
//     @gone      waits until the wizard has closed
//
// Prints "FAIL ..." and exits 1 when a state does not come.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/win/Driver.h"

namespace {

using namespace quarnel::driver;

// NSIS's controls: the branding line of the wizard, the finish page's run box, a message box's text.
constexpr int kBranding = 1028;
constexpr int kFinishRun = 1203;
constexpr int kBoxText = 0xFFFF;

std::wstring Text(HWND w) {
    wchar_t text[1024] = {};
    GetWindowTextW(w, text, 1024);
    return text;
}

struct Search {
    std::wstring title;
    int child;  // the control that tells the wizard from a message box with the same title
    HWND found;
};

BOOL CALLBACK FindDialog(HWND w, LPARAM lp) {
    auto* search = reinterpret_cast<Search*>(lp);
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(w) && Text(w).rfind(search->title, 0) == 0 &&
        GetDlgItem(w, search->child)) {
        search->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND Dialog(const std::wstring& title, int child, const std::string& what) {
    return WaitFor(what, [&] {
        Search search{title, child, nullptr};
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
        return search.found;
    });
}

void Press(HWND dialog, int id) {
    // Posted: a press that opens a box must not hold us.
    PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

}  // namespace

// wmain: the titles are Japanese, beyond what the ANSI code page may hold.
int wmain(int argc, wchar_t** argv) {
    if (argc < 2) Fail("usage: setup_driver TITLE STEP...");
    const std::wstring title = argv[1];
    const HWND wizard = Dialog(title, kBranding, "the wizard " + OneLine(title));
    HWND box = nullptr;
    for (int i = 2; i < argc; ++i) {
        const std::string step = OneLine(argv[i]);
        if (step == "@page" && i + 1 < argc) {
            const std::wstring want = argv[++i];
            const HWND main = GetDlgItem(wizard, IDOK);
            WaitFor("the page whose button reads " + OneLine(want),
                    [&] { return IsWindowEnabled(main) && Text(main).rfind(want, 0) == 0; });
            std::printf("page %s\t%s\n", OneLine(Text(main)).c_str(),
                        OneLine(Text(GetDlgItem(wizard, kBranding))).c_str());
        } else if (step == "next") {
            Press(wizard, IDOK);
        } else if (step == "cancel") {
            Press(wizard, IDCANCEL);
        } else if (step == "norun") {
            // The finish page is a dialog of its own inside the wizard.
            HWND run = nullptr;
            EnumChildWindows(
                wizard,
                [](HWND w, LPARAM lp) {
                    if (GetDlgCtrlID(w) != kFinishRun) return TRUE;
                    *reinterpret_cast<HWND*>(lp) = w;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&run));
            if (!run) Fail("no box that starts the program");
            SendMessageW(run, BM_SETCHECK, BST_UNCHECKED, 0);
        } else if (step == "@box") {
            box = Dialog(title, kBoxText, "a message box");
            std::printf("box %s\n", OneLine(Text(GetDlgItem(box, kBoxText))).c_str());
        } else if (step == "retry" || step == "no") {
            if (!box) Fail(step + " without a box");
            Press(box, step == "retry" ? IDRETRY : IDCANCEL);
            WaitFor("the box to close", [&] { return !IsWindow(box); });
            box = nullptr;
        } else if (step == "@gone") {
            WaitFor("the wizard to close", [&] { return !IsWindow(wizard); });
        } else {
            Fail("unknown step " + step);
        }
        std::fflush(stdout);
    }
    return 0;
}
