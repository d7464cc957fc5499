#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "export/WaveFile.h"

namespace quarnel {

// Today's date in the local time zone.
CivilDate LocalToday();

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
    std::function<CivilDate()> today = LocalToday;  // WriteWaveFile's date
    std::function<ssize_t(int, const void*, size_t)> write;  // empty: ::write
    std::function<int(int)> fsync;  // empty: ::fsync; used for the file and its folder
};

// Writes the bytes through a hidden temporary file in the target's folder and renames it over
// the target, so that a failure leaves an existing target as it was and no temporary file.
// A replaced file keeps its permissions and, where the user may set it, its group. A name that
// is a symbolic link is followed: the file it leads to is replaced (or created, when the link
// dangles) and the link stays. A file the user may not write, or one in a folder where no
// temporary file can be made, is refused and left alone.
WaveWriteResult ReplaceFile(const std::filesystem::path& name, std::span<const uint8_t> bytes,
                            const WaveWriteOptions& options = {});

// The WAV file of the state, dated by options.today, written as ReplaceFile does.
// Reads buffer A and the format only; the state is not changed.
WaveWriteResult WriteWaveFile(const std::filesystem::path& name, const GeneratorState& state,
                              const WaveWriteOptions& options = {});

// The reason in Japanese (UTF-8) for the warning box, with what to do; empty on success.
std::string DescribeWaveWriteError(const WaveWriteResult& result);

// Whether the save must ask before writing: anything of that name counts, a symbolic link
// included even when it leads nowhere, since saving would create a file where it points.
bool WaveNameExists(const std::filesystem::path& path);

}  // namespace quarnel
