#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarnel {

inline constexpr int32_t kSampleRate = 44100;
inline constexpr int32_t kTableSize = 14400;
inline constexpr std::size_t kBufferSamples = 88400;  // interleaved, left at even indices
inline constexpr std::size_t kBufferBytes = kBufferSamples * sizeof(int16_t);
inline constexpr int32_t kViewWidth = 616;
inline constexpr int32_t kViewHeight = 337;
inline constexpr int32_t kMinFrequency = 35;
inline constexpr int32_t kMaxFrequency = 20000;

// The five digits of the frequency, ten-thousands first, and the tone they give.
using Digits = std::array<int32_t, 5>;
constexpr int32_t DigitsFrequency(const Digits& d) {
    return 10000 * d[0] + 1000 * d[1] + 100 * d[2] + 10 * d[3] + d[4];
}
// The digits that show a frequency of 0 … 99999.
constexpr Digits FrequencyDigits(int32_t hz) {
    Digits d{};
    for (std::size_t i = d.size(); i-- > 0; hz /= 10) d[i] = hz % 10;
    return d;
}

// The volume slider's steps and the amplitude of each.
inline constexpr std::array<double, 11> kVolumeTable = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5,
                                                        0.6, 0.7, 0.8, 0.9, 1.0};

// The tone the program starts with; the window's digits and volume slider show it.
inline constexpr Digits kStartDigits = FrequencyDigits(440);
inline constexpr int32_t kStartVolume = 2;  // a step of kVolumeTable

// The PCM format record as the device and the WAV fmt chunk expect it.
struct PcmFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

inline constexpr std::size_t kPcmFormatBytes = 18;

// Little-endian bytes in field order; the WAV fmt chunk takes the first 16.
std::array<uint8_t, kPcmFormatBytes> SerializePcmFormat(const PcmFormat& format);

struct ToneChannel {
    int32_t frequency = 0;  // hertz
    double amplitude = 0.0;  // 0.0 ... 1.0
    int32_t phase = 0;       // index into the sine table
};

using SineTable = std::vector<double>;
using SampleBuffer = std::vector<int16_t>;

struct TracePoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const TracePoint&, const TracePoint&) = default;
};
using TracePoints = std::vector<TracePoint>;

// Identifies one opened output device; 0 means none is open.
using DeviceHandle = uint32_t;

// Our own buffer header: what the output device needs to play one buffer.
struct BufferHeader {
    int16_t* data = nullptr;
    uint32_t bufferLength = 0;  // bytes
};

// The view's zoom, shown as "1/4 x", "1 x" and "4 x"; the values are the ones the trace rule reads.
enum class ZoomMode : int32_t { Quarter = 1, Normal = 2, Fourfold = 3 };

struct GeneratorState {
    PcmFormat format;
    int32_t sampleRate = 0;
    int32_t tableSize = 0;
    SineTable sineTable;
    ToneChannel left;
    ToneChannel right;
    SampleBuffer bufferA;
    SampleBuffer bufferB;
    BufferHeader headerA;
    BufferHeader headerB;
    DeviceHandle deviceHandle = 0;
    bool playing = false;
    bool stopping = false;
    ZoomMode zoomMode{};
    TracePoints mainTrace;
    TracePoints shadowTrace;
    Digits digitValues{};
    int32_t progressCount = 0;
};

// Everything of the start-up sequence up to, not including, the first refresh.
void InitGeneratorState(GeneratorState& state);

// The table of kTableSize entries that InitGeneratorState copies into every state. Built on
// the first call (a couple of milliseconds of extended-precision sines), then kept; safe to
// call from any thread, so start-up can have it built beside other work.
const SineTable& StandardSineTable();

// Frees the buffers, the table and the traces. Makes no device call.
void ReleaseGeneratorState(GeneratorState& state);

// Table steps per sample for a frequency: the tone really produced is step * 44100 / 14400 Hz.
int32_t ToneStep(const GeneratorState& state, int32_t frequency);

// Writes one channel (<= 0 left, > 0 right) of buffer from phase on, and leaves phase where the
// wave continues. The amplitude comes from the state's channel.
void FillBuf(const GeneratorState& state, std::span<int16_t> buffer, int32_t channel,
             int32_t& phase, int32_t frequency);

// Rewrites buffer A for both channels, but only while nothing plays: a playing buffer
// belongs to the device.
void IdleRefill(GeneratorState& state);

}  // namespace quarnel
