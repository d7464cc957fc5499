#include "engine/GeneratorState.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>
#include <numbers>

namespace quarnel {

namespace {

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// A result as the x87's 80-bit extended type holds it: rounded to a 64-bit significand. Where
// long double is wider (IEEE quad on arm64) this rounds it down to that, so that the table comes
// out bit for bit as on x86-64; 33 of its entries differ by one unit in the last place otherwise.
long double Extended(long double x) {
#if LDBL_MANT_DIG > 64
    if (x == 0) return x;
    int exponent = 0;
    const long double fraction = std::frexp(x, &exponent);
    return std::ldexp(std::nearbyint(std::ldexp(fraction, 64)), exponent - 64);
#else
    return x;
#endif
}

SineTable MakeSineTable(int32_t size) {
    // The step is formed in extended precision and then rounded to a double, as the
    // samples' reference values were computed that way.
    const long double pi = Extended(std::numbers::pi_v<long double>);
    const double delta = static_cast<double>(Extended(2.0L * pi / size));
    SineTable table(static_cast<std::size_t>(size));
    for (int32_t i = 0; i < size; ++i) {
        const long double angle = Extended(static_cast<long double>(i) * static_cast<long double>(delta));
        table[static_cast<std::size_t>(i)] = static_cast<double>(Extended(std::sin(angle)));
    }
    return table;
}

}  // namespace

const SineTable& StandardSineTable() {
    static const SineTable table = MakeSineTable(kTableSize);
    return table;
}

std::array<uint8_t, kPcmFormatBytes> SerializePcmFormat(const PcmFormat& f) {
    std::array<uint8_t, kPcmFormatBytes> out{};
    PutLe16(&out[0], f.formatTag);
    PutLe16(&out[2], f.channels);
    PutLe32(&out[4], f.samplesPerSec);
    PutLe32(&out[8], f.avgBytesPerSec);
    PutLe16(&out[12], f.blockAlign);
    PutLe16(&out[14], f.bitsPerSample);
    PutLe16(&out[16], f.extraSize);
    return out;
}

void InitGeneratorState(GeneratorState& s) {
    s.digitValues = kStartDigits;
    s.zoomMode = ZoomMode::Normal;
    s.left.amplitude = kVolumeTable[kStartVolume];
    s.right.amplitude = s.left.amplitude;
    s.sampleRate = kSampleRate;
    s.bufferA.assign(kBufferSamples, 0);
    s.bufferB.assign(kBufferSamples, 0);
    s.mainTrace.assign(kViewWidth, TracePoint{});
    s.shadowTrace.assign(kViewWidth, TracePoint{});
    s.tableSize = kTableSize;
    s.sineTable = StandardSineTable();
    s.headerA = BufferHeader{};
    s.headerB = BufferHeader{};
    s.left.frequency = DigitsFrequency(kStartDigits);
    s.right.frequency = s.left.frequency;
    s.format.formatTag = 1;
    s.format.channels = 2;
    s.format.samplesPerSec = static_cast<uint32_t>(s.sampleRate);
    s.format.avgBytesPerSec = static_cast<uint32_t>(s.sampleRate) * 4;
    s.format.blockAlign = 4;
    s.format.bitsPerSample = 16;
    s.format.extraSize = 0;
    s.left.phase = 0;
    s.right.phase = 0;
    s.progressCount = 0;
    s.playing = false;
    s.stopping = false;
    s.deviceHandle = 0;
}

void ReleaseGeneratorState(GeneratorState& s) {
    s.headerA = BufferHeader{};
    s.headerB = BufferHeader{};
    SineTable().swap(s.sineTable);
    SampleBuffer().swap(s.bufferA);
    SampleBuffer().swap(s.bufferB);
    TracePoints().swap(s.mainTrace);
    TracePoints().swap(s.shadowTrace);
}

int32_t ToneStep(const GeneratorState& s, int32_t frequency) {
    // lrint rounds ties to even in the default rounding mode.
    return static_cast<int32_t>(
        std::lrint(static_cast<double>(s.tableSize * frequency) / static_cast<double>(s.sampleRate)));
}

void FillBuf(const GeneratorState& s, std::span<int16_t> buffer, int32_t channel, int32_t& phase,
             int32_t frequency) {
    const int32_t step = ToneStep(s, frequency);
    const std::size_t start = channel <= 0 ? 0 : 1;
    const long double amplitude = channel <= 0 ? s.left.amplitude : s.right.amplitude;
    const std::size_t end = std::min(buffer.size(), kBufferSamples);
    const double* table = s.sineTable.data();
    int32_t p = phase;
    // Where long double is wider than the x87's 64 bits it is done in software (wasm, arm64), and a
    // buffer holds three times as many samples as the table has entries: there each entry's sample
    // is worked out once and looked up. The x87 does it in hardware, and there the loop is as it was.
    constexpr bool kSoftwareLongDouble = std::numeric_limits<long double>::digits > 64;
    if (kSoftwareLongDouble && s.tableSize == kTableSize &&
        (end - start + 1) / 2 > static_cast<std::size_t>(kTableSize)) {
        std::array<int16_t, kTableSize> samples;
        for (std::size_t e = 0; e < samples.size(); ++e) {
            const long double v = 32767.0L * amplitude * static_cast<long double>(table[e]);
            samples[e] = static_cast<int16_t>(v);  // conversion truncates toward zero
        }
        for (std::size_t i = start; i < end; i += 2) {
            buffer[i] = samples[static_cast<std::size_t>(p)];
            p += step;
            if (p >= s.tableSize) p -= s.tableSize;
        }
    } else {
        for (std::size_t i = start; i < end; i += 2) {
            const long double v = 32767.0L * amplitude * static_cast<long double>(table[p]);
            buffer[i] = static_cast<int16_t>(v);  // conversion truncates toward zero
            p += step;
            if (p >= s.tableSize) p -= s.tableSize;  // step < tableSize, so one subtraction is the remainder
        }
    }
    phase = p;
}

void IdleRefill(GeneratorState& s) {
    if (s.playing) return;
    FillBuf(s, s.bufferA, 0, s.left.phase, s.left.frequency);
    FillBuf(s, s.bufferA, 1, s.right.phase, s.right.frequency);
}

}  // namespace quarnel
