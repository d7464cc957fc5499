#include "export/WaveFile.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace quarnel {

namespace {

constexpr std::size_t kDataSamples = kWaveDataBytes / sizeof(int16_t);
constexpr std::size_t kFmtBytes = 16;  // plain PCM: the format record without its extra-size field
constexpr std::string_view kSoftware{"TANDRIX'Quarnel Wave\0", 21};
constexpr std::size_t kDateBytes = 11;  // yyyy-mm-dd and a NUL

// Sub-chunk of LIST/INFO: id, size, text, and a pad byte after an odd size.
constexpr std::size_t InfoBytes(std::size_t text) {
    return 8 + text + (text & 1);
}
constexpr std::size_t kListBytes = 4 + InfoBytes(kDateBytes) + InfoBytes(kSoftware.size());
constexpr std::size_t kRiffBytes = 4 + (8 + kFmtBytes) + (8 + kWaveDataBytes) + (8 + kListBytes);
static_assert(kListBytes == 54 && 8 + kRiffBytes == kWaveFileBytes);

void PutBytes(std::vector<uint8_t>& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutLe32(std::vector<uint8_t>& out, std::size_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutInfoText(std::vector<uint8_t>& out, std::string_view id, std::string_view text) {
    PutBytes(out, id);
    PutLe32(out, text.size());
    PutBytes(out, text);
    if (text.size() & 1) out.push_back(0);
}

// Clamped, so that the field keeps its width whatever the clock says.
void PutDigits(std::string& out, int value, int width) {
    int scale = 1;
    for (int i = 1; i < width; ++i) scale *= 10;
    value = std::clamp(value, 0, scale * 10 - 1);
    for (; scale > 0; scale /= 10) out.push_back(static_cast<char>('0' + value / scale % 10));
}

std::string DateText(const CivilDate& d) {
    std::string text;
    PutDigits(text, d.year, 4);
    text.push_back('-');
    PutDigits(text, d.month, 2);
    text.push_back('-');
    PutDigits(text, d.day, 2);
    text.push_back('\0');
    return text;
}

}  // namespace

std::vector<uint8_t> BuildWaveFile(const GeneratorState& state, const CivilDate& created) {
    std::vector<uint8_t> out;
    out.reserve(kWaveFileBytes);

    PutBytes(out, "RIFF");
    PutLe32(out, kRiffBytes);
    PutBytes(out, "WAVE");

    PutBytes(out, "fmt ");
    PutLe32(out, kFmtBytes);
    const auto format = SerializePcmFormat(state.format);
    out.insert(out.end(), format.begin(), format.begin() + kFmtBytes);

    PutBytes(out, "data");
    PutLe32(out, kWaveDataBytes);
    const std::size_t at = out.size();
    out.resize(at + kWaveDataBytes, 0);  // silence where buffer A is short
    uint8_t* data = out.data() + at;
    const std::size_t stored = std::min(state.bufferA.size(), kDataSamples);
    for (std::size_t i = 0; i < stored; ++i) {
        const auto v = static_cast<uint16_t>(state.bufferA[i]);
        data[2 * i] = static_cast<uint8_t>(v & 0xFF);
        data[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }

    PutBytes(out, "LIST");
    PutLe32(out, kListBytes);
    PutBytes(out, "INFO");
    PutInfoText(out, "ICRD", DateText(created));
    PutInfoText(out, "ISFT", kSoftware);
    return out;
}

}  // namespace quarnel
