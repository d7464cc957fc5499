#include "view/Trace.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { InitGeneratorState(s); }
    GeneratorState s;
};

TEST_F(TraceTest, DefaultsStartOnTheCentreAndRise) {
    SynthWave(s);
    ASSERT_EQ(s.mainTrace.size(), 616u);
    EXPECT_EQ(s.mainTrace[0], (TracePoint{0, 168}));
    EXPECT_EQ(s.mainTrace[1], (TracePoint{1, 164}));
    EXPECT_EQ(s.shadowTrace[1], (TracePoint{2, 165}));
    for (std::size_t x = 0; x < 616; ++x) {
        EXPECT_EQ(s.shadowTrace[x].x, s.mainTrace[x].x + 1);
        EXPECT_EQ(s.shadowTrace[x].y, s.mainTrace[x].y + 1);
    }
}

TEST_F(TraceTest, SilenceIsFlatOnTheCentreLine) {
    s.left.amplitude = s.right.amplitude = 0.0;
    SynthWave(s);
    for (std::size_t x = 0; x < 616; ++x) {
        EXPECT_EQ(s.mainTrace[x].y, 168);
        EXPECT_EQ(s.shadowTrace[x].y, 169);
    }
}

TEST_F(TraceTest, FullScalePeaksStayInsideTheView) {
    s.left.amplitude = s.right.amplitude = 1.0;
    for (ZoomMode zoom : {ZoomMode::Quarter, ZoomMode::Normal, ZoomMode::Fourfold}) {
        s.zoomMode = zoom;
        s.left.phase = s.right.phase = 0;
        SynthWave(s);
        const auto [lo, hi] = std::minmax_element(s.mainTrace.begin(), s.mainTrace.end(),
                                                  [](TracePoint a, TracePoint b) { return a.y < b.y; });
        EXPECT_EQ(lo->y, 1) << "zoom " << static_cast<int>(zoom);
        EXPECT_EQ(hi->y, 335) << "zoom " << static_cast<int>(zoom);
        for (const TracePoint& p : s.shadowTrace) EXPECT_LE(p.y, 336);
    }
}

TEST_F(TraceTest, ZoomPicksTheSampleIndex) {
    // A ramp makes the index visible: sample i is i, so y = 168 - trunc(i * 168 / 32767).
    SampleBuffer ramp(kBufferSamples);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i % 32768);
    struct Row {
        ZoomMode zoom;
        std::size_t stride;
    };
    for (Row r : {Row{ZoomMode::Quarter, 16}, Row{ZoomMode::Normal, 4}, Row{ZoomMode::Fourfold, 1},
                  Row{ZoomMode{0}, 1}}) {
        TracePoints main, shadow;
        ComputeTrace(ramp, 616, 337, r.zoom, main, shadow);
        for (int32_t x : {0, 1, 2, 300, 615}) {
            const long double s = ramp[static_cast<std::size_t>(x) * r.stride];
            const int32_t expected = 168 - static_cast<int32_t>(s * static_cast<long double>(168 / 32767.0));
            EXPECT_EQ(main[static_cast<std::size_t>(x)].y, expected)
                << "zoom " << static_cast<int>(r.zoom) << " x " << x;
        }
    }
}

TEST_F(TraceTest, EveryColumnReadsItsOwnSample) {
    // Left and right differ in every frame, and neighbouring frames lie far apart, so a trace
    // that read the right channel instead of the left, or the next frame, would show it.
    SampleBuffer b(kBufferSamples);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const int32_t frame = static_cast<int32_t>(i / 2);
        const int32_t left = (frame * 7919) % 60001 - 30000;
        b[i] = static_cast<int16_t>(i % 2 == 0 ? left : -left / 2 - 100);
    }
    struct Row {
        ZoomMode zoom;
        std::size_t stride;
    };
    for (Row r : {Row{ZoomMode::Quarter, 16}, Row{ZoomMode::Normal, 4}, Row{ZoomMode::Fourfold, 1}}) {
        TracePoints main, shadow;
        ComputeTrace(b, kViewWidth, kViewHeight, r.zoom, main, shadow);
        for (std::size_t x = 0; x < main.size(); ++x) {
            const int32_t s = b[x * r.stride];
            const int32_t expected = 168 - static_cast<int32_t>(static_cast<long double>(s) *
                                                                static_cast<long double>(168 / 32767.0));
            ASSERT_EQ(main[x].y, expected) << "zoom " << static_cast<int>(r.zoom) << " x " << x;
        }
    }
}

TEST_F(TraceTest, PlayingTracesBufferAWithoutRefilling) {
    IdleRefill(s);
    const SampleBuffer before = s.bufferA;
    s.playing = true;
    s.left.frequency = s.right.frequency = 1000;
    SynthWave(s);
    EXPECT_EQ(s.bufferA, before);
    EXPECT_EQ(s.mainTrace[1].y, 164);
}

}  // namespace
}  // namespace quarnel
