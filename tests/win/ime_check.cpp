// Loaded into the running program by behaviour_probe (its "ime" command): lists the program's
// window and controls that have an input context, which the Japanese IME would take the keys
// through, into %TEMP%\quarnel-ime-PID.txt, one name a line, then "cwd" and the program's current
// folder (UTF-8), then "end". Another process can ask for neither, so this asks from inside.
// clang-format off
#include <windows.h>
#include <imm.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

BOOL CALLBACK Child(HWND w, LPARAM lp) {
    auto* out = reinterpret_cast<std::string*>(lp);
    if (HIMC imc = ImmGetContext(w)) {
        ImmReleaseContext(w, imc);
        *out += std::to_string(GetDlgCtrlID(w)) + "\n";
    }
    return TRUE;
}

DWORD WINAPI Check(void*) {
    std::string out;
    DWORD pid = 0;
    HWND main = FindWindowW(L"TDualWaveGen", nullptr);
    if (main) GetWindowThreadProcessId(main, &pid);
    if (!main || pid != GetCurrentProcessId()) {
        out = "no window\n";
    } else {
        if (HIMC imc = ImmGetContext(main)) {
            ImmReleaseContext(main, imc);
            out += "window\n";
        }
        EnumChildWindows(main, Child, reinterpret_cast<LPARAM>(&out));
    }
    wchar_t here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, here);
    char utf8[4 * MAX_PATH] = {};
    WideCharToMultiByte(CP_UTF8, 0, here, -1, utf8, sizeof utf8, nullptr, nullptr);
    out += std::string("cwd ") + utf8 + "\n";
    out += "end\n";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring path =
        std::wstring(temp) + L"quarnel-ime-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
    return 0;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    // The loader's lock is held here: the check runs on a thread of its own once it is released.
    if (reason == DLL_PROCESS_ATTACH)
        if (HANDLE t = CreateThread(nullptr, 0, Check, nullptr, 0, nullptr)) CloseHandle(t);
    return TRUE;
}
