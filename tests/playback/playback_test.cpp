#include <gtest/gtest.h>

#include "tests/support/FakeAudioOutput.h"
#include "tests/support/NotificationQueue.h"
#include "playback/Playback.h"

namespace quarnel {
namespace {

using namespace playback;

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGeneratorState(s);
        IdleRefill(s);  // as the window's first refresh does
    }
    void TearDown() override { EXPECT_TRUE(out.Violations().empty()) << out.Violations().front(); }

    // Delivers every pending notification, as the UI thread's event loop would.
    void Pump() {
        while (auto n = queue.TryPop()) Dispatch(s, out, *n);
    }
    void StartStreaming() {
        ASSERT_EQ(Start(s, out), kOutputOk);
        Pump();
        ASSERT_EQ(out.Queue().size(), 2u);
    }
    // Buffer contents of one channel filled from a phase, for comparison.
    SampleBuffer Expected(int32_t phase, int32_t frequency) {
        SampleBuffer b(kBufferSamples, 0);
        int32_t l = phase, r = phase;
        FillBuf(s, b, 0, l, frequency);
        FillBuf(s, b, 1, r, frequency);
        return b;
    }

    GeneratorState s;
    NotificationQueue queue;
    FakeAudioOutput out{queue.Poster()};
};

TEST_F(PlaybackTest, FirstPlayQueuesTheStartupBufferThenContinuesTheWave) {
    s.left.frequency = s.right.frequency = 1000;
    IdleRefill(s);  // 1000 Hz does not end a buffer on a whole period
    const SampleBuffer a = s.bufferA;
    const int32_t phaseAfterA = s.left.phase;
    ASSERT_NE(phaseAfterA, 0);

    StartStreaming();
    EXPECT_TRUE(s.playing);
    EXPECT_FALSE(s.stopping);
    ASSERT_EQ(out.Writes().size(), 2u);
    EXPECT_EQ(out.Writes()[0].header, &s.headerA);
    EXPECT_EQ(out.Writes()[1].header, &s.headerB);
    EXPECT_EQ(s.bufferA, a) << "buffer A goes out unchanged";
    EXPECT_EQ(s.bufferB, Expected(phaseAfterA, 1000));
    EXPECT_EQ(s.headerA.bufferLength, 176800u);
    EXPECT_EQ(s.headerB.data, s.bufferB.data());
    EXPECT_EQ(out.LastFormat().samplesPerSec, 44100u);
}

TEST_F(PlaybackTest, OpenAlignsTheRightPhaseWithTheLeft) {
    s.left.phase = 123;
    s.right.phase = 4000;
    StartStreaming();
    EXPECT_EQ(s.left.phase, s.right.phase);
    for (std::size_t i = 0; i < kBufferSamples; i += 2) ASSERT_EQ(s.bufferB[i], s.bufferB[i + 1]);
}

TEST_F(PlaybackTest, EachReturnedBufferIsRefilledWithTheSettingsOfThatMoment) {
    StartStreaming();
    s.left.frequency = s.right.frequency = 1000;
    s.left.amplitude = s.right.amplitude = 0.5;
    const int32_t phase = s.left.phase;
    ASSERT_TRUE(out.ReturnNext());  // A comes back
    Pump();
    EXPECT_EQ(s.bufferA, Expected(phase, 1000));
    ASSERT_EQ(out.Queue().size(), 2u);
    EXPECT_EQ(out.Queue().front(), &s.headerB);
    EXPECT_EQ(out.Queue().back(), &s.headerA);
}

TEST_F(PlaybackTest, ADoneNoticeForAForeignHeaderIsIgnored) {
    StartStreaming();
    const SampleBuffer a = s.bufferA;
    const int32_t phase = s.left.phase;
    BufferHeader stray{};
    Dispatch(s, out, {DeviceEvent::Done, s.deviceHandle, &stray});
    EXPECT_EQ(out.Writes().size(), 2u);
    EXPECT_EQ(s.bufferA, a);
    EXPECT_EQ(s.left.phase, phase);
    EXPECT_TRUE(s.playing);
}

TEST_F(PlaybackTest, StopResetsAndTheTwoDoneNoticesCloseTheDeviceOnce) {
    StartStreaming();
    Stop(s, out);
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(s.stopping);
    EXPECT_EQ(out.ResetCalls(), 1);
    EXPECT_EQ(queue.Size(), 2u) << "both buffers come back";
    Pump();
    EXPECT_EQ(out.CloseCalls(), 1);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(s.deviceHandle, 0u);
    EXPECT_EQ(out.Writes().size(), 2u) << "nothing refilled while stopping";
}

TEST_F(PlaybackTest, StopWhenIdleChangesNothing) {
    Stop(s, out);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.stopping);
    EXPECT_EQ(out.ResetCalls(), 0);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(PlaybackTest, StartWhileStreamingStopsFirstAndOpensAgain) {
    StartStreaming();
    const DeviceHandle first = s.deviceHandle;
    ASSERT_EQ(Start(s, out), kOutputOk);
    EXPECT_EQ(out.ResetCalls(), 1);
    EXPECT_EQ(out.OpenCalls(), 2);
    EXPECT_NE(s.deviceHandle, first);
    Pump();  // the old device's returns and close must not disturb the new one
    EXPECT_TRUE(s.playing);
    EXPECT_EQ(out.Queue().size(), 2u);
    EXPECT_EQ(out.OpenHandle(), s.deviceHandle);
}

TEST_F(PlaybackTest, RestartWithoutChangesSendsBufferAAsLastRefilled) {
    s.left.frequency = s.right.frequency = 1000;
    IdleRefill(s);
    StartStreaming();
    for (int i = 0; i < 3; ++i) {  // A, B, A come back and are refilled
        out.ReturnNext();
        Pump();
    }
    Stop(s, out);
    Pump();
    const uint64_t lastA = FakeAudioOutput::Checksum(s.headerA);
    const int32_t phase = s.left.phase;

    StartStreaming();
    EXPECT_EQ(out.Writes()[out.Writes().size() - 2].checksum, lastA);
    EXPECT_EQ(s.bufferB, Expected(phase, 1000));
}

TEST_F(PlaybackTest, FailedOpenChangesNothing) {
    out.openResult = kOutputNoServer;
    EXPECT_EQ(Start(s, out), kOutputNoServer);
    EXPECT_FALSE(s.playing);
    EXPECT_FALSE(s.stopping);
    EXPECT_EQ(s.deviceHandle, 0u);
    Pump();
    EXPECT_TRUE(out.Writes().empty());
}

TEST_F(PlaybackTest, StopBeforeTheOpenNoticeClosesTheDevice) {
    ASSERT_EQ(Start(s, out), kOutputOk);
    Stop(s, out);
    Pump();
    EXPECT_FALSE(out.IsOpen());
    EXPECT_TRUE(out.Writes().empty());
    EXPECT_EQ(s.deviceHandle, 0u);
    EXPECT_FALSE(s.playing);
}

TEST_F(PlaybackTest, LostDeviceEndsAsAfterStopAndTheNextPlayWorks) {
    StartStreaming();
    out.LoseDevice();
    Pump();
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(s.stopping);
    EXPECT_FALSE(out.IsOpen());
    EXPECT_EQ(s.deviceHandle, 0u);
    StartStreaming();
    EXPECT_TRUE(s.playing);
}

TEST_F(PlaybackTest, FormCloseStopsAndMarksStoppingEvenWhenIdle) {
    FormClose(s, out);
    EXPECT_TRUE(s.stopping);
    EXPECT_EQ(out.ResetCalls(), 0);
    StartStreaming();
    FormClose(s, out);
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(out.ResetCalls(), 1);
}

}  // namespace
}  // namespace quarnel
