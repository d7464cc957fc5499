#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarnel {

// The name the save dialog proposes: the frequency followed by "Hz.wav".
std::string ProposedWaveName(int32_t frequency);

// The text from the last "." of the final path component to the end, dot included;
// empty when that component has no dot. A dot in a folder name does not count. `separators`
// are the characters that end a folder's name on the platform.
std::string_view FileExtension(std::string_view path, std::string_view separators);

}  // namespace quarnel
