#pragma once

#include <cstddef>
#include <cstdint>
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

// The complete file: RIFF header, fmt, data, and a LIST/INFO chunk with the creation date and
// our name. A buffer A shorter than the data chunk is completed with silence.
std::vector<uint8_t> BuildWaveFile(const GeneratorState& state, const CivilDate& created);

}  // namespace quarnel
