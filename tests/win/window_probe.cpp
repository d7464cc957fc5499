// window_probe EXE OUTDIR: starts the program, reads and drives its window from outside, and
// checks every step against the same steps on a form of its own. Prints one line per failed
// check and exits 1 if there was one. OUTDIR gets view.rgba, the view's pixels as the window
// shows them after the steps, and wave.wav, the first file saved, for a comparison with the
// native build.
// windows.h comes first: the other system headers need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export/SaveName.h"
#include "export/win32/WinFile.h"
#include "form/Keys.h"
#include "form/Layout.h"
#include "tests/form/FakeFace.h"
#include "tests/win/Driver.h"
#include "win/ViewScale.h"

using namespace quarnel;
using namespace quarnel::testing;

namespace {

constexpr int kControlBase = 1000;  // the window's ids: this plus the place in the layout table
constexpr int kMenuBase = 100;
constexpr DWORD kPatienceMs = 20000;  // a state that has not come by then will not come

int failures = 0;
int dpi = 96;  // the system's, as the window is told it

int Scaled(int pixels) {
    return MulDiv(pixels, dpi, 96);
}

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("FAIL %s\n", what.c_str());
    std::fflush(stdout);
}

template <typename F>
bool WaitFor(F ready) {
    const ULONGLONG until = ::GetTickCount64() + kPatienceMs;
    while (!ready()) {
        if (::GetTickCount64() > until) return false;
        ::Sleep(20);
    }
    return true;
}

std::string TextOf(HWND w) {
    wchar_t buffer[1024] = {};
    ::SendMessageTimeoutW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000,
                          nullptr);
    return Narrow(buffer);
}

std::string ClassOf(HWND w) {
    wchar_t buffer[256] = {};
    ::GetClassNameW(w, buffer, 256);
    return Narrow(buffer);
}

int IndexOf(std::string_view name) {
    const auto layout = WindowLayout();
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (name == layout[i].name) return static_cast<int>(i);
    return -1;
}

struct Program {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;
    DWORD thread = 0;

    HWND Control(std::string_view name) const { return ::GetDlgItem(window, kControlBase + IndexOf(name)); }
    std::string Caption(std::string_view name) const { return TextOf(Control(name)); }
    void Click(std::string_view name) const {
        HWND w = Control(name);
        ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(kControlBase + IndexOf(name), BN_CLICKED),
                       reinterpret_cast<LPARAM>(w));
    }
    void Menu(std::string_view name) const {
        const auto menu = WindowMenu();
        for (std::size_t i = 0; i < menu.size(); ++i)
            if (name == menu[i].name) ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(kMenuBase + i, 0), 0);
    }
    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return ::GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
    }
};

// A box or dialog of the program with this title, once it shows with this button.
HWND WaitForDialog(const Program& p, const wchar_t* title, int button = IDOK) {
    HWND found = nullptr;
    WaitFor([&] {
        found = ::FindWindowW(L"#32770", title);
        DWORD pid = 0;
        if (found) ::GetWindowThreadProcessId(found, &pid);
        return found && pid == p.process.dwProcessId && ::IsWindowVisible(found) &&
               ::GetDlgItem(found, button) && ::IsWindowEnabled(found);
    });
    return ::IsWindowVisible(found) ? found : nullptr;
}

std::string BoxText(HWND box) {
    return TextOf(::GetDlgItem(box, 0xFFFF));
}

// Presses the button and waits until the dialog has gone.
void Press(HWND dialog, int id) {
    ::PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    WaitFor([&] { return !::IsWindow(dialog); });
}

void Key(WORD vk, bool ctrl = false) {
    std::vector<INPUT> in;
    auto add = [&](WORD k, bool up) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        in.push_back(i);
    };
    if (ctrl) add(VK_CONTROL, false);
    add(vk, false);
    add(vk, true);
    if (ctrl) add(VK_CONTROL, true);
    ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

std::vector<uint8_t> ReadFile(const std::wstring& name) {
    std::ifstream in(name.c_str(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The view's box as the window draws it, RGBA like the form's image.
std::vector<uint8_t> ViewPixels(HWND view, int* width, int* height) {
    return driver::ScreenRgba(view, width, height);
}

// The form's image as it must fill a box of that size: nearest-neighbour, as ViewScale.h says.
std::vector<uint8_t> Filling(const ViewImage& image, int w, int h) {
    std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t from =
                (static_cast<std::size_t>(ViewSourcePixel(y, h, image.height)) * image.width +
                 ViewSourcePixel(x, w, image.width)) *
                4;
            std::copy_n(&image.rgba[from], 4, &out[(static_cast<std::size_t>(y) * w + x) * 4]);
        }
    return out;
}

void CheckLayout(const Program& p) {
    Check(TextOf(p.window) == kWindowTitle, "the title is " + TextOf(p.window));
    RECT client{};
    ::GetClientRect(p.window, &client);
    Check(client.right == Scaled(kClientWidth) && client.bottom == Scaled(kClientHeight),
          "the client area is " + std::to_string(client.right) + "x" + std::to_string(client.bottom));
    for (const ControlSpec& c : WindowLayout()) {
        HWND w = p.Control(c.name);
        if (!w) {
            Check(false, std::string(c.name) + " is missing");
            continue;
        }
        Check(!::IsWindowVisible(w) == c.hidden, std::string(c.name) + " shows as it should not");
        if (c.hidden) continue;
        RECT r{};
        ::GetWindowRect(w, &r);
        ::MapWindowPoints(nullptr, p.window, reinterpret_cast<POINT*>(&r), 2);
        const Rect a = ClientRect(c);
        // The edges scaled; a label may be wider and higher, for its text.
        const Rect want{Scaled(a.left), Scaled(a.top), Scaled(a.left + a.width) - Scaled(a.left),
                        Scaled(a.top + a.height) - Scaled(a.top)};
        const bool grows = c.kind == ControlKind::Label || c.kind == ControlKind::ScaleMark;
        const int width = r.right - r.left, height = r.bottom - r.top;
        Check(r.left == want.left && r.top == want.top &&
                  (grows ? width >= want.width && height >= want.height
                         : width == want.width && height == want.height),
              std::string(c.name) + " is at " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
                  std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
        const std::string cls = ClassOf(w);
        const char* wantClass = c.kind == ControlKind::TrackBar      ? "msctls_trackbar32"
                                : c.kind == ControlKind::ProgressBar ? "msctls_progress32"
                                : c.kind == ControlKind::PaintBox    ? "TPaintBox"
                                : c.kind == ControlKind::Button || c.kind == ControlKind::GroupBox ? "Button"
                                                                                                   : "Static";
        Check(cls == wantClass, std::string(c.name) + " is a " + cls);
        if (c.kind == ControlKind::TrackBar) {
            Check(::SendMessageW(w, TBM_GETRANGEMIN, 0, 0) == c.minimum &&
                      ::SendMessageW(w, TBM_GETRANGEMAX, 0, 0) == c.maximum,
                  std::string(c.name) + "'s range");
            Check(::SendMessageW(w, TBM_GETNUMTICS, 0, 0) == c.maximum - c.minimum + 1,
                  std::string(c.name) + "'s ticks");
        } else if (*c.caption) {
            Check(TextOf(w) == c.caption, std::string(c.name) + " reads " + TextOf(w));
        }
    }
}

// Every caption, slider and the view against the form after the same steps.
void CheckAgainst(const Program& p, FormFixture& f, const std::string& after) {
    for (const ControlSpec& c : WindowLayout()) {
        if (c.hidden) continue;
        if (c.kind == ControlKind::Label || c.kind == ControlKind::Button) {
            const std::string want = f.face.captions[c.name];
            WaitFor([&] { return p.Caption(c.name) == want; });
            Check(p.Caption(c.name) == want,
                  after + ": " + c.name + " reads " + p.Caption(c.name) + ", not " + want);
        } else if (c.kind == ControlKind::TrackBar) {
            const int want = f.form->Value(c.name);
            const auto pos = [&] {
                return static_cast<int>(::SendMessageW(p.Control(c.name), TBM_GETPOS, 0, 0));
            };
            WaitFor([&] { return pos() == want; });
            Check(pos() == want,
                  after + ": " + c.name + " at " + std::to_string(pos()) + ", not " + std::to_string(want));
        }
    }
    const ViewImage& view = f.form->View();
    std::vector<uint8_t> shown, want;
    WaitFor([&] {
        int w = 0, h = 0;
        shown = ViewPixels(p.Control("PaintBox1"), &w, &h);
        want = Filling(view, w, h);
        return shown == want;
    });
    std::size_t differ = 0;
    for (std::size_t i = 0; i < shown.size() && i < want.size(); ++i) differ += shown[i] != want[i];
    Check(shown == want, after + ": " + std::to_string(differ) + " bytes of the view differ from the form's");
}

// The save through the real dialog: the proposed name, the extension, the question, a
// read-only file, and the bytes.
void CheckSave(const Program& p, FormFixture& f, const std::wstring& folder, const std::wstring& out) {
    const std::wstring target = folder + L"\\tone.wav";
    auto save = [&](const std::wstring& typed) {
        p.Menu("WaveS1");
        HWND dialog = WaitForDialog(p, L"Wave 保存");
        Check(dialog != nullptr, "no save dialog titled Wave 保存");
        if (!dialog) return;
        HWND name = ::GetDlgItem(dialog, 0x47c);  // the name box of the system's save dialog
        if (!name) name = ::GetDlgItem(dialog, 0x480);
        const std::string proposed = TextOf(name);
        Check(proposed.find(ProposedWaveName(f.State().left.frequency)) != std::string::npos,
              "the save proposes " + proposed);
        ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
        Press(dialog, IDOK);
    };
    auto expected = [&] { return BuildWaveFile(f.State(), LocalToday()); };

    save(folder + L"\\tone");
    WaitFor([&] { return ReadFile(target).size() == kWaveFileBytes; });
    {
        const std::vector<uint8_t> got = ReadFile(target), want = expected();
        std::size_t at = 0;
        while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
        Check(got == want, "the saved bytes differ from the form's from byte " + std::to_string(at) + " of " +
                               std::to_string(got.size()));
    }
    const std::vector<uint8_t> first = ReadFile(target);
    std::ofstream((out + L"\\wave.wav").c_str(), std::ios::binary)
        .write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));

    save(folder + L"\\tone.txt");
    if (HWND box = WaitForDialog(p, L"情報")) {
        Check(BoxText(box) == "拡張子を.wavで保存してください！", "the extension box says " + BoxText(box));
        Press(box, IDOK);
    } else {
        Check(false, "no box about the extension");
    }

    p.Click("Button3");  // the bytes of a replace would differ now
    f.form->Click("Button3");
    save(target);
    HWND ask = WaitForDialog(p, L"情報", IDNO);
    Check(ask != nullptr, "no question before replacing");
    if (ask) {
        WaitFor([&] { return TextOf(::GetDlgItem(ask, IDNO)) == "いいえ(&N)"; });
        Check(BoxText(ask) == "同じファイルがあります,上書きしてよいですか！",
              "the question says " + BoxText(ask));
        Check(
            TextOf(::GetDlgItem(ask, IDYES)) == "はい(&Y)" && TextOf(::GetDlgItem(ask, IDNO)) == "いいえ(&N)",
            "the question's buttons are " + TextOf(::GetDlgItem(ask, IDYES)) + " / " +
                TextOf(::GetDlgItem(ask, IDNO)));
        Press(ask, IDNO);
    }
    Check(ReadFile(target) == first, "answering no changed the file");

    save(target);
    if (HWND yes = WaitForDialog(p, L"情報", IDYES)) {
        Press(yes, IDYES);
    } else {
        Check(false, "no question before replacing, the second time");
    }
    WaitFor([&] { return ReadFile(target) == expected(); });
    Check(ReadFile(target) == expected(), "answering yes did not replace the file");

    const std::vector<uint8_t> second = ReadFile(target);
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    p.Click("Button3");
    f.form->Click("Button3");
    save(target);
    if (HWND yes = WaitForDialog(p, L"情報", IDYES)) Press(yes, IDYES);
    HWND warning = WaitForDialog(p, L"警告");
    Check(warning != nullptr, "no warning for a read-only file");
    if (warning) {
        Check(BoxText(warning).find("このファイルは書き込みが禁止されています。") != std::string::npos,
              "the warning says " + BoxText(warning));
        Press(warning, IDOK);
    }
    Check(ReadFile(target) == second, "the read-only file was changed");
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);

    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    int files = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    Check(files == 1, "the folder holds " + std::to_string(files) + " files, not the one saved");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf("usage: window_probe EXE OUTDIR [--dpi N]\n");
        return 2;
    }
    // With --dpi the system is set to that DPI: only the layout and the view are checked.
    const bool scaledOnly = argc >= 5 && std::wstring(argv[3]) == L"--dpi";
    if (scaledOnly) dpi = std::stoi(argv[4]);
    Program p;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          &p.process)) {
        std::printf("FAIL cannot start %s\n", Narrow(argv[1]).c_str());
        return 1;
    }
    WaitFor([&] {
        p.window = ::FindWindowW(L"TDualWaveGen", nullptr);
        return p.window && ::IsWindowVisible(p.window) &&
               ::GetDlgItem(p.window, kControlBase + IndexOf("PaintBox1"));
    });
    if (!p.window) {
        std::printf("FAIL no window of class TDualWaveGen\n");
        ::TerminateProcess(p.process.hProcess, 1);
        return 1;
    }
    p.thread = ::GetWindowThreadProcessId(p.window, nullptr);
    ::SetForegroundWindow(p.window);

    FormFixture f;
    CheckLayout(p);
    CheckAgainst(p, f, "at the start");
    if (scaledOnly) {
        ::PostMessageW(p.window, WM_CLOSE, 0, 0);
        Check(::WaitForSingleObject(p.process.hProcess, kPatienceMs) == WAIT_OBJECT_0,
              "the window did not close");
        std::printf("%s: %d failed checks\n", failures ? "FAIL" : "ok", failures);
        return failures ? 1 : 0;
    }

    // Clicks: up past 9 and down past 0 stop at the ends.
    for (const char* b : {"Button3", "Button3", "Button10", "Button1", "Button1", "Button1"}) {
        p.Click(b);
        f.form->Click(b);
    }
    CheckAgainst(p, f, "after the clicks");

    // Keys with no control focused, as the key table has them.
    struct Press {
        WORD vk;
        bool ctrl;
        const char* key;
    };
    for (const Press& k :
         {Press{'W', false, "W"}, Press{'G', false, "G"}, Press{VK_UP, false, "Up"},
          Press{VK_UP, false, "Up"}, Press{VK_LEFT, false, "Left"}, Press{VK_OEM_PLUS, true, "Ctrl++"},
          Press{VK_OEM_MINUS, true, "Ctrl+-"}, Press{VK_OEM_MINUS, true, "Ctrl+-"}}) {
        Key(k.vk, k.ctrl);
        f.form->KeyPress(k.key, kDesktopKey, "");
        CheckAgainst(p, f, std::string("after the key ") + k.key);
    }
    {
        int w = 0, h = 0;
        const std::vector<uint8_t> shown = ViewPixels(p.Control("PaintBox1"), &w, &h);
        std::ofstream((std::wstring(argv[2]) + L"\\view.rgba").c_str(), std::ios::binary)
            .write(reinterpret_cast<const char*>(shown.data()), static_cast<std::streamsize>(shown.size()));
    }

    // Tab visits the buttons and sliders that show and can be used, in the table's order.
    std::vector<std::string> order;
    for (const ControlSpec& c : WindowLayout())
        if (!c.hidden && (c.kind == ControlKind::Button || c.kind == ControlKind::TrackBar) &&
            f.face.enabled[c.name])
            order.push_back(c.name);
    for (std::size_t i = 0; i < order.size() + 1; ++i) {
        Key(VK_TAB);
        const std::string want = order[i % order.size()];
        WaitFor([&] { return p.Focus() == p.Control(want); });
        Check(p.Focus() == p.Control(want), "Tab " + std::to_string(i + 1) + " does not reach " + want);
    }

    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // A folder no earlier run left behind: the save must start with no file of its name.
    std::wstring folder;
    for (int n = 0; folder.empty() && n < 1000; ++n) {
        const std::wstring name = std::wstring(temp) + L"quarnel-probe-" + std::to_wstring(n);
        if (::CreateDirectoryW(name.c_str(), nullptr)) folder = name;
    }
    Check(!folder.empty(), "no folder for the save");
    if (!folder.empty()) {
        CheckSave(p, f, folder, argv[2]);
        ::DeleteFileW((folder + L"\\tone.wav").c_str());
        ::RemoveDirectoryW(folder.c_str());
    }

    ::PostMessageW(p.window, WM_CLOSE, 0, 0);
    Check(::WaitForSingleObject(p.process.hProcess, kPatienceMs) == WAIT_OBJECT_0,
          "the window did not close");
    std::printf("%s: %d failed checks\n", failures ? "FAIL" : "ok", failures);
    return failures ? 1 : 0;
}
