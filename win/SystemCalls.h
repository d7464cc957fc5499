#pragma once

#include <windows.h>

namespace quarnel {

// A function of a system DLL that the first paint does not need, looked up when it is first used:
// the DLL is loaded then, from the system folder alone (never from the program's own folder).
template <typename F>
F SystemCall(const wchar_t* dll, const char* name) {
    const HMODULE module = ::LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

}  // namespace quarnel
