#include "export/SaveName.h"

namespace quarnel {

std::string ProposedWaveName(int32_t frequency) { return std::to_string(frequency) + "Hz.wav"; }

std::string_view FileExtension(std::string_view path, std::string_view separators) {
    const std::size_t slash = path.find_last_of(separators);
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view{} : last.substr(dot);
}

}  // namespace quarnel
