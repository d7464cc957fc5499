// win_start_bench RUNS EMPTY.exe QUARNEL.exe...: the start of the Windows program (of one or more
// builds of it) to its window drawn, beside the bare window's, under one Wine server. Each round
// starts each program, then the bare window; each start is timed from just before CreateProcess to the moment
// its window's pixels show on the screen: for the program its view in teal (a corner the trace does not
// reach), for the bare window its client area in the face colour. Both are then closed. Prints each median
// with its quartiles (ms) and its ratio to the bare window's.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "form/Layout.h"
#include "view/Raster.h"

namespace {

double Ms(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

COLORREF ScreenPixel(POINT at) {
    HDC screen = ::GetDC(nullptr);
    const COLORREF c = ::GetPixel(screen, at.x, at.y);
    ::ReleaseDC(nullptr, screen);
    return c;
}

struct Target {
    const wchar_t* exe;
    const wchar_t* windowClass;
    int child;  // the id of the child whose centre shows the drawn state, 0 for the client area
    COLORREF drawn;
};

// One start: milliseconds to the drawn window, or a negative number when it never came.
double StartOnce(const Target& t) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + std::wstring(t.exe) + L"\"";
    LARGE_INTEGER t0, t1;
    ::QueryPerformanceCounter(&t0);
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    double ms = -1;
    const ULONGLONG until = ::GetTickCount64() + 20000;
    HWND window = nullptr;
    while (::GetTickCount64() < until) {
        if (!window) {
            HWND w = ::FindWindowW(t.windowClass, nullptr);
            DWORD pid = 0;
            if (w) ::GetWindowThreadProcessId(w, &pid);
            if (w && pid == pi.dwProcessId && ::IsWindowVisible(w)) window = w;
        }
        if (window) {
            HWND box = t.child ? ::GetDlgItem(window, t.child) : window;
            RECT r{};
            if (box && ::GetClientRect(box, &r) && r.right > 4) {
                POINT at = t.child ? POINT{3, 3} : POINT{r.right / 2, r.bottom / 2};
                ::ClientToScreen(box, &at);
                if (ScreenPixel(at) == t.drawn) {
                    ::QueryPerformanceCounter(&t1);
                    ms = Ms(t0, t1);
                    break;
                }
            }
        }
        ::Sleep(0);
    }
    if (window) ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(pi.hProcess, 1);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return ms;
}

void Quartiles(std::vector<double> v, double out[3]) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    out[0] = v[(n + 3) / 4 - 1];
    out[1] = v[(n + 1) / 2 - 1];
    out[2] = v[(3 * n + 1) / 4 - 1];
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: win_start_bench RUNS EMPTY.exe QUARNEL.exe...\n");
        return 2;
    }
    const int runs = std::max(1, _wtoi(argv[1]));
    // The view's window id: 1000 plus its place in the layout table, as the window gives it.
    int view = 0;
    const auto layout = quarnel::WindowLayout();
    for (std::size_t i = 0; i < layout.size(); ++i)
        if (std::string_view(layout[i].name) == "PaintBox1") view = 1000 + static_cast<int>(i);
    const Target empty{argv[2], L"QuarnelEmptyWindow", 0, ::GetSysColor(COLOR_BTNFACE)};
    std::vector<Target> programs;
    for (int i = 3; i < argc; ++i)
        programs.push_back(
            {argv[i], L"TDualWaveGen", view, RGB(quarnel::kTeal.r, quarnel::kTeal.g, quarnel::kTeal.b)});
    std::vector<std::vector<double>> times(programs.size() + 1);
    for (const Target& t : programs) StartOnce(t);  // the caches warm once
    StartOnce(empty);
    for (int i = 0; i < runs; ++i) {
        for (std::size_t p = 0; p <= programs.size(); ++p) {
            const double ms = StartOnce(p < programs.size() ? programs[p] : empty);
            if (ms < 0) {
                std::fprintf(stderr, "win_start_bench: a window never showed drawn (round %d)\n", i);
                return 1;
            }
            times[p].push_back(ms);
        }
    }
    double floor[3];
    Quartiles(times.back(), floor);
    std::printf("start to the window drawn, median of %d interleaved starts (quartiles), ms:\n", runs);
    for (std::size_t p = 0; p < programs.size(); ++p) {
        double q[3];
        Quartiles(times[p], q);
        std::wstring name = programs[p].exe;
        std::printf("  %-40ls %6.1f (%.1f - %.1f)  %.2fx\n",
                    name.substr(name.find_last_of(L"\\/") + 1).c_str(), q[1], q[0], q[2], q[1] / floor[1]);
    }
    std::printf("  %-40s %6.1f (%.1f - %.1f)  1.00x\n", "bare Win32 window", floor[1], floor[0], floor[2]);
    return 0;
}
