#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/GeneratorState.h"

namespace quarnel {
namespace {

class ToneEngine : public ::testing::Test {
protected:
    void SetUp() override { InitGeneratorState(s); }
    GeneratorState s;
};

TEST_F(ToneEngine, StartsWithTheDocumentedState) {
    EXPECT_EQ(s.digitValues, (std::array<int32_t, 5>{0, 0, 4, 4, 0}));
    EXPECT_EQ(s.zoomMode, ZoomMode::Normal);
    EXPECT_EQ(s.sampleRate, 44100);
    EXPECT_EQ(s.tableSize, 14400);
    EXPECT_EQ(s.sineTable.size(), 14400u);
    for (const ToneChannel* c : {&s.left, &s.right}) {
        EXPECT_EQ(c->frequency, 440);
        EXPECT_EQ(c->amplitude, 0.2);
        EXPECT_EQ(c->phase, 0);
    }
    EXPECT_EQ(s.bufferA.size(), kBufferSamples);
    EXPECT_EQ(s.bufferB.size(), kBufferSamples);
    EXPECT_TRUE(std::all_of(s.bufferA.begin(), s.bufferA.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(s.mainTrace.size(), 616u);
    EXPECT_EQ(s.shadowTrace.size(), 616u);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.stopping);
    EXPECT_EQ(s.deviceHandle, 0u);
    EXPECT_EQ(s.progressCount, 0);
}

TEST_F(ToneEngine, PcmFormatBytesAreLittleEndianInFieldOrder) {
    const std::array<uint8_t, 18> expected = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
    EXPECT_EQ(SerializePcmFormat(s.format), expected);
}

TEST_F(ToneEngine, SineTableHoldsOnePeriod) {
    EXPECT_EQ(s.sineTable[0], 0.0);
    EXPECT_DOUBLE_EQ(s.sineTable[3600], 1.0);
    EXPECT_NEAR(s.sineTable[7200], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(s.sineTable[10800], -1.0);
}

// Entries that a wider long double (IEEE quad on arm64) gets one unit off unless both the angle
// and the sine are rounded as the 80-bit type rounds them; 8660 goes wrong if only the angle is.
TEST_F(ToneEngine, SineTableEntriesAreTheExtendedPrecisionOnes) {
    const std::pair<std::size_t, double> rows[] = {
        {4118, 0x1.f2fa509887ad0p-1},  {6047, 0x1.edb50e86819d9p-2},  {6814, 0x1.574df09182bd2p-3},
        {7147, 0x1.7adb344326e88p-6},  {7199, 0x1.c9870f47e4895p-12}, {7201, -0x1.c9870f47e4c2fp-12},
        {7331, -0x1.d3fef706f664ap-5}, {8660, -0x1.308c9cc00672ap-1}};
    for (const auto& [i, value] : rows) EXPECT_EQ(s.sineTable[i], value) << "entry " << i;
}

TEST_F(ToneEngine, FirstLeftAndRightSamplesAtTheDefaults) {
    IdleRefill(s);
    const int16_t expected[] = {0, 411, 821, 1227, 1629, 2025, 2412, 2790};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(s.bufferA[2 * i], expected[i]) << "left frame " << i;
        EXPECT_EQ(s.bufferA[2 * i + 1], expected[i]) << "right frame " << i;
    }
}

TEST_F(ToneEngine, StepAndProducedFrequency) {
    struct Row {
        int32_t asked;
        int32_t step;
        double produced;
    };
    const Row rows[] = {{35, 11, 33.6875},      {36, 12, 36.75},        {440, 144, 441.0},
                        {441, 144, 441.0},      {1000, 327, 1001.4375}, {19999, 6530, 19998.125},
                        {20000, 6531, 20001.1875}};
    for (const Row& r : rows) {
        const int32_t step = ToneStep(s, r.asked);
        EXPECT_EQ(step, r.step) << r.asked << " Hz";
        EXPECT_EQ(step * 44100.0 / 14400.0, r.produced) << r.asked << " Hz";
        // The phase really advances by that step per sample.
        int32_t phase = 0;
        FillBuf(s, s.bufferB, 0, phase, r.asked);
        EXPECT_EQ(phase, static_cast<int32_t>((44200LL * r.step) % 14400)) << r.asked << " Hz";
    }
}

TEST_F(ToneEngine, PhaseReturnsToZeroAfterA440HzBufferAndContinuesOtherwise) {
    IdleRefill(s);
    EXPECT_EQ(s.left.phase, 0);
    EXPECT_EQ(s.right.phase, 0);

    // At 1000 Hz two consecutive fills join into one unbroken wave.
    SampleBuffer joined(2 * kBufferSamples);
    int32_t phase = 0;
    FillBuf(s, std::span(joined).first(kBufferSamples), 0, phase, 1000);
    EXPECT_NE(phase, 0);
    FillBuf(s, std::span(joined).subspan(kBufferSamples), 0, phase, 1000);
    SampleBuffer oneGo(2 * kBufferSamples);
    int32_t p = 0;
    const int32_t step = ToneStep(s, 1000);
    for (std::size_t i = 0; i < oneGo.size(); i += 2) {
        oneGo[i] = static_cast<int16_t>(32767.0L * 0.2L * static_cast<long double>(s.sineTable[p]));
        p = (p + step) % 14400;
    }
    EXPECT_EQ(joined, oneGo);
}

TEST_F(ToneEngine, AFillTouchesOnlyItsOwnChannel) {
    for (int32_t channel : {-1, 0, 1, 5}) {
        SampleBuffer b(kBufferSamples, 7);
        int32_t phase = 100;
        FillBuf(s, b, channel, phase, 1000);
        const std::size_t untouched = channel <= 0 ? 1 : 0;
        bool otherIntact = true, ownWritten = false;
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (i % 2 == untouched) otherIntact &= b[i] == 7;
            else ownWritten |= b[i] != 7;
        }
        EXPECT_TRUE(otherIntact) << "channel " << channel;
        EXPECT_TRUE(ownWritten) << "channel " << channel;
    }
}

TEST_F(ToneEngine, AmplitudeBounds) {
    s.left.amplitude = 0.0;
    s.right.amplitude = 0.0;
    s.left.frequency = s.right.frequency = 1000;
    IdleRefill(s);
    EXPECT_TRUE(std::all_of(s.bufferA.begin(), s.bufferA.end(), [](int16_t v) { return v == 0; }));
    EXPECT_EQ(s.left.phase, (44200 * 327) % 14400) << "silence still advances the phase";

    s.left.amplitude = s.right.amplitude = 1.0;
    s.left.frequency = s.right.frequency = 440;
    s.left.phase = s.right.phase = 0;
    IdleRefill(s);
    const auto [lo, hi] = std::minmax_element(s.bufferA.begin(), s.bufferA.end());
    EXPECT_EQ(*lo, -32767);
    EXPECT_EQ(*hi, 32767);
}

TEST_F(ToneEngine, IdleRefillLeavesBuffersAloneWhilePlaying) {
    s.playing = true;
    IdleRefill(s);
    EXPECT_EQ(s.bufferA[2], 0);
}

TEST_F(ToneEngine, ReleaseFreesEverything) {
    ReleaseGeneratorState(s);
    EXPECT_EQ(s.bufferA.capacity(), 0u);
    EXPECT_EQ(s.bufferB.capacity(), 0u);
    EXPECT_EQ(s.sineTable.capacity(), 0u);
    EXPECT_EQ(s.mainTrace.capacity(), 0u);
}

}  // namespace
}  // namespace quarnel
