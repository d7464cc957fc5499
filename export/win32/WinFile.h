#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "export/WaveFile.h"

namespace quarnel {

// UTF-8 and the system's UTF-16, both ways.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// Today's date in the local time zone, from the system clock.
CivilDate LocalToday();

// The step of StoreWaveFile that failed; None on success.
enum class WinWriteStep { None, Check, CreateTemp, Write, Flush, Close, Rename };

struct WinWriteResult {
    WinWriteStep step = WinWriteStep::None;
    unsigned long error = 0;  // GetLastError() of the failed step
    bool replacing = false;   // a file of that name existed
    bool ok() const { return step == WinWriteStep::None; }
};

// Writes the bytes to a temporary file in the target's folder, flushes it to the disk and moves
// it over the target, so a failure leaves an existing target as it was and no temporary file.
// A read-only file, or a folder of that name, is refused and left alone.
WinWriteResult ReplaceFileWin32(const std::wstring& name, std::span<const uint8_t> bytes);

// The reason in Japanese (UTF-8) for the warning box, with what to do; empty on success.
std::string DescribeWinWriteError(const WinWriteResult& result);

// Whether anything of that name exists, so the save must ask first.
bool WaveNameExistsWin32(const std::wstring& name);

}  // namespace quarnel
