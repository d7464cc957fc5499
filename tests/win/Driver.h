#pragma once

// What the programs that drive a window from a second process share: text in UTF-8, a failure
// that ends the run, and a bounded wait for a state.
// clang-format off
#include <windows.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quarnel::driver {

inline constexpr DWORD kPatienceMs = 30000;  // a state that has not come by then will not come

inline std::string Narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// On one line of the driver's output: no carriage return, a line break as "\n".
inline std::string OneLine(const std::wstring& text) {
    std::string line;
    for (char c : Narrow(text.c_str()))
        if (c != '\r') line += c == '\n' ? std::string("\\n") : std::string(1, c);
    return line;
}

[[noreturn]] inline void Fail(const std::string& what) {
    std::printf("FAIL %s\n", what.c_str());
    std::fflush(stdout);
    std::exit(1);
}

template <typename F>
auto WaitFor(const std::string& what, F ready) {
    const ULONGLONG until = GetTickCount64() + kPatienceMs;
    for (;;) {
        if (auto r = ready()) return r;
        if (GetTickCount64() > until) Fail("waiting for " + what);
        Sleep(20);
    }
}

}  // namespace quarnel::driver
