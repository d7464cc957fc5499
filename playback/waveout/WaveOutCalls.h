#pragma once

// windows.h comes first: mmsystem.h needs its types.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

namespace quarnel {

// The device calls and the clock the output uses, the system's own unless a test puts a device of
// its own in their place: a device that opens late, never starts or stalls for a moment cannot be
// had to order from a sound server.
struct WaveOutCalls {
    decltype(&::waveOutOpen) open = &::waveOutOpen;
    decltype(&::waveOutPrepareHeader) prepareHeader = &::waveOutPrepareHeader;
    decltype(&::waveOutUnprepareHeader) unprepareHeader = &::waveOutUnprepareHeader;
    decltype(&::waveOutWrite) write = &::waveOutWrite;
    decltype(&::waveOutReset) reset = &::waveOutReset;
    decltype(&::waveOutClose) close = &::waveOutClose;
    decltype(&::waveOutGetPosition) getPosition = &::waveOutGetPosition;
    decltype(&::GetTickCount64) now = &::GetTickCount64;
};

}  // namespace quarnel
