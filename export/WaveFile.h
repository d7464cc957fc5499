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

// Resolve: following the name and its symbolic links; Check: whether the file found may be
// replaced; KeepAttributes: giving the new file the old one's group and permissions.
enum class WaveWriteStep {
    None,
    Resolve,
    Check,
    CreateTemp,
    KeepAttributes,
    Write,
    Sync,
    Close,
    Rename,
    SyncFolder
};

struct WaveWriteResult {
    WaveWriteStep step = WaveWriteStep::None;  // the step that failed; None on success
    int error = 0;                             // its errno
    bool replacing = false;                    // a file of that name (or at its link's end) existed
    std::filesystem::path linkTarget;          // where the name's links lead; empty: the name is no link
    bool ok() const { return step == WaveWriteStep::None; }
};

struct WaveWriteOptions {
    std::function<CivilDate()> today = LocalToday;
    std::function<ssize_t(int, const void*, size_t)> write;  // empty: ::write
    std::function<int(int)> fsync;  // empty: ::fsync; used for the file and its folder
};

// Writes the file through a hidden temporary file in the target's folder and renames it over
// the target, so that a failure leaves an existing target as it was and no temporary file.
// A replaced file keeps its permissions and, where the user may set it, its group. A name that
// is a symbolic link is followed: the file it leads to is replaced (or created, when the link
// dangles) and the link stays. A file the user may not write, or one in a folder where no
// temporary file can be made, is refused and left alone.
// Reads buffer A and the format only; the state is not changed.
WaveWriteResult WriteWaveFile(const std::filesystem::path& name, const GeneratorState& state,
                              const WaveWriteOptions& options = {});

// The reason in Japanese (UTF-8) for the warning box, with what to do; empty on success.
std::string DescribeWaveWriteError(const WaveWriteResult& result);

}  // namespace quarnel
