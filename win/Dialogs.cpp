// The window's dialogs: the save dialog, the message boxes and the store behind the save.
#include "win/Dialogs.h"

// windows.h comes first: the other system headers need its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <commdlg.h>
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

#include "export/win32/WinFile.h"
#include "win/Window.h"

namespace quarnel {

namespace {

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

}  // namespace

std::string DocumentsFolder() {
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
    return documents;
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

void MainWindow::ShowMessage(const Message& m, std::function<void(bool)> answer) {
    const std::wstring title = Widen(m.title);
    switch (m.kind) {
        case MessageKind::Question:
            answer(Box(hwnd_, m.text, title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES);
            return;
        case MessageKind::Warning:
            Box(hwnd_, m.text, title.c_str(), MB_OK | MB_ICONWARNING);
            break;
        case MessageKind::Information:
            Box(hwnd_, m.text, title.c_str(), MB_OK | MB_ICONINFORMATION);
            break;
    }
    answer(true);
}

bool MainWindow::FileExists(std::string_view name) {
    return WaveNameExistsWin32(Widen(name));
}

void MainWindow::StoreFile(std::string_view name, std::vector<uint8_t> bytes,
                           std::function<void(std::string failure)> done) {
    done(DescribeWinWriteError(ReplaceFileWin32(Widen(name), bytes)));
}

}  // namespace quarnel
