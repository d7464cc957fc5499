#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/GeneratorState.h"

namespace quarnel {

// The file holds the first half of buffer A: 22100 stereo frames, half a second.
inline constexpr std::size_t kWaveDataBytes = 88400;
inline constexpr std::size_t kWaveFileBytes = 88506;

struct CivilDate {
    int year = 1970;
    int month = 1;
    int day = 1;
};

// Today's date in the local time zone.
CivilDate LocalToday();

// The complete file: RIFF header, fmt, data, and a LIST/INFO chunk with the creation date and
// our name. A buffer A shorter than the data chunk is completed with silence.
std::vector<uint8_t> BuildWaveFile(const GeneratorState& state, const CivilDate& created);

enum class WaveWriteStep { None, CreateTemp, Write, Sync, Close, Rename };

struct WaveWriteResult {
    WaveWriteStep step = WaveWriteStep::None;  // the step that failed; None on success
    int error = 0;                             // its errno
    bool ok() const { return step == WaveWriteStep::None; }
};

struct WaveWriteOptions {
    std::function<CivilDate()> today = LocalToday;
    std::function<ssize_t(int, const void*, size_t)> write;  // empty: ::write
};

// Writes the file through a hidden temporary file in the target's folder and renames it over
// the target, so that a failure leaves an existing target as it was and no temporary file.
// Reads buffer A and the format only; the state is not changed.
WaveWriteResult WriteWaveFile(const std::filesystem::path& name, const GeneratorState& state,
                              const WaveWriteOptions& options = {});

// The reason in Japanese (UTF-8) for the warning box; empty on success.
std::string DescribeWaveWriteError(const WaveWriteResult& result);

}  // namespace quarnel
