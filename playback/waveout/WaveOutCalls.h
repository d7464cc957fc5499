#pragma once

// windows.h comes first: mmsystem.h needs its types.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

namespace quarnel {

// The device calls and the clock the output uses, the system's own unless a test puts a device of
// its own in their place: a device that opens late, never starts or stalls for a moment cannot be
// had to order from a sound server. Left empty, the device calls are winmm's, looked up at the
// first open: the program starts without loading winmm, and its sound drivers, before a play.
struct WaveOutCalls {
    decltype(&::waveOutOpen) open = nullptr;
    decltype(&::waveOutPrepareHeader) prepareHeader = nullptr;
    decltype(&::waveOutUnprepareHeader) unprepareHeader = nullptr;
    decltype(&::waveOutWrite) write = nullptr;
    decltype(&::waveOutReset) reset = nullptr;
    decltype(&::waveOutClose) close = nullptr;
    decltype(&::waveOutGetPosition) getPosition = nullptr;
    decltype(&::GetTickCount64) now = &::GetTickCount64;
};

// winmm's own calls, loaded from the system folder; false when it cannot be loaded.
bool LoadWinmmCalls(WaveOutCalls& calls);

}  // namespace quarnel
