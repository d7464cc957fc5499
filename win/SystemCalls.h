#pragma once

#include <windows.h>

#include <string>

namespace quarnel {

// A function of a system DLL that the first paint does not need, looked up when it is first used:
// the DLL is loaded then, by its full path in the system folder, never from the program's own
// folder (LOAD_LIBRARY_SEARCH_SYSTEM32 would say the same, but Windows 7 without its update
// refuses the flag).
template <typename F>
F SystemCall(const wchar_t* dll, const char* name) {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    const HMODULE module = ::LoadLibraryW((std::wstring(folder, n) + L"\\" + dll).c_str());
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace quarnel
