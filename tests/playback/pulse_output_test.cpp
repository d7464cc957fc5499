#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/GeneratorState.h"
#include "tests/support/NotificationQueue.h"
#include "playback/pulse/PulseAudioOutput.h"
#include "tests/support/PrivatePulseServer.h"

namespace quarnel {

bool operator==(const DeviceNotification& a, const DeviceNotification& b) {
    return a.event == b.event && a.handle == b.handle && a.header == b.header;
}

void PrintTo(const DeviceNotification& n, std::ostream* os) {
    static const char* const kNames[] = {"Open", "Done", "Close", "Lost"};
    *os << kNames[static_cast<int>(n.event)] << "(handle " << n.handle << ", header " << n.header << ")";
}

namespace {

using namespace std::chrono_literals;
using support::FindPlayed;
using support::FindSamples;
using support::PrivatePulseServer;
using Notes = std::vector<DeviceNotification>;

// Long enough that a notification that has not come by then is not coming.
constexpr auto kPatience = 10s;

PcmFormat PlaybackFormat() {
    GeneratorState state;
    InitGeneratorState(state);
    return state.format;
}

DeviceNotification Note(DeviceEvent event, DeviceHandle handle, BufferHeader* header = nullptr) {
    return DeviceNotification{event, handle, header};
}

// One playback buffer of distinct pseudo-random samples, so a lost, repeated or altered
// sample anywhere cannot go unnoticed.
struct Buffer {
    std::vector<int16_t> samples = std::vector<int16_t>(kBufferSamples);
    BufferHeader header{samples.data(), static_cast<uint32_t>(kBufferBytes)};

    void Fill(uint32_t chunk) {
        uint32_t x = chunk * 2654435761u + 12345u;
        for (int16_t& s : samples) {
            x = x * 1664525u + 1013904223u;
            s = static_cast<int16_t>(x >> 16);
        }
    }
};

class PulseOutputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Start()) << server.Log(); }

    DeviceHandle Open() {
        DeviceHandle handle = 0;
        EXPECT_EQ(output.Open(PlaybackFormat(), &handle), kOutputOk) << server.Log();
        EXPECT_NE(handle, 0u);
        return handle;
    }

    std::optional<DeviceNotification> Next() { return notes.WaitPop(kPatience); }

    // What has been posted so far.
    Notes Posted() {
        Notes posted;
        while (auto n = notes.TryPop()) posted.push_back(*n);
        return posted;
    }

    PrivatePulseServer server;  // first: it points this process at the private server
    NotificationQueue notes;
    PulseAudioOutput output{notes.Poster()};
    Buffer a;
    Buffer b;
};

TEST_F(PulseOutputTest, PlaysQueuedBuffersBitExactAndInOrder) {
    ASSERT_TRUE(server.StartRecorder()) << server.Log();
    const DeviceHandle h = Open();
    EXPECT_EQ(Next(), Note(DeviceEvent::Open, h));

    std::vector<int16_t> expected;
    auto queue = [&](Buffer& buffer, uint32_t chunk) {
        buffer.Fill(chunk);
        expected.insert(expected.end(), buffer.samples.begin(), buffer.samples.end());
        output.Write(h, &buffer.header);
    };
    queue(a, 0);
    queue(b, 1);

    // Each returned buffer is refilled with the next chunk and queued again, as the player does.
    constexpr uint32_t kChunks = 4;
    Buffer* const order[] = {&a, &b};
    for (uint32_t returned = 0; returned < kChunks; ++returned) {
        Buffer& buffer = *order[returned % 2];
        ASSERT_EQ(Next(), Note(DeviceEvent::Done, h, &buffer.header)) << "return " << returned;
        if (returned + 2 < kChunks) queue(buffer, returned + 2);
    }
    // The last buffer is only handed over; it has been played once silence follows it.
    EXPECT_TRUE(server.WaitForSoundToEnd()) << server.Log();

    std::string clients;
    EXPECT_EQ(server.Pactl({"list", "clients"}, &clients), 0);
    EXPECT_NE(clients.find("application.name = \"Quarnel\""), std::string::npos) << clients;

    // Only the very start may be missing, and only as silence in its place: the sink rewinds
    // over what it had rendered before the stream began, which the monitor cannot take back.
    const std::vector<int16_t> recording = server.StopRecorder();
    EXPECT_TRUE(FindPlayed(recording, expected, quarnel::support::kSilentHead).has_value())
        << "recorded " << recording.size() << " samples; the chunks after the first at "
        << FindSamples(recording, std::span(expected).subspan(kBufferSamples)).value_or(-1);

    output.Close(h);
    EXPECT_EQ(Posted(), Notes{Note(DeviceEvent::Close, h)});
}

TEST_F(PulseOutputTest, ResetAndCloseReturnQueuedBuffersInOrder) {
    const DeviceHandle h = Open();
    EXPECT_EQ(Next(), Note(DeviceEvent::Open, h));
    a.Fill(0);
    b.Fill(1);
    output.Write(h, &a.header);
    output.Write(h, &b.header);

    output.Reset(h);
    EXPECT_EQ(Posted(), (Notes{Note(DeviceEvent::Done, h, &a.header), Note(DeviceEvent::Done, h, &b.header)}));

    output.Write(h, &b.header);  // still open after a reset
    output.Close(h);
    EXPECT_EQ(Posted(), (Notes{Note(DeviceEvent::Done, h, &b.header), Note(DeviceEvent::Close, h)}));

    output.Write(h, &a.header);
    output.Reset(h);
    output.Close(h);
    EXPECT_EQ(Posted(), Notes{});
}

TEST_F(PulseOutputTest, OpenClosesTheDeviceStillOpenAndIgnoresItsHandleAfterwards) {
    const DeviceHandle first = Open();
    const DeviceHandle second = Open();
    EXPECT_NE(first, second);
    EXPECT_EQ(Posted(), (Notes{Note(DeviceEvent::Open, first), Note(DeviceEvent::Close, first),
                               Note(DeviceEvent::Open, second)}));

    a.Fill(0);
    output.Write(second, &a.header);
    output.Write(first, &b.header);
    output.Reset(first);
    output.Close(first);
    EXPECT_EQ(Posted(), Notes{});

    output.Close(second);
    EXPECT_EQ(Posted(), (Notes{Note(DeviceEvent::Done, second, &a.header), Note(DeviceEvent::Close, second)}));
}

TEST_F(PulseOutputTest, ServerThatDoesNotAnswerTimesOut) {
    server.Pause();
    DeviceHandle h = 0;
    EXPECT_EQ(output.Open(PlaybackFormat(), &h), kOutputTimeout);
    EXPECT_EQ(h, 0u);
    server.Resume();
    EXPECT_EQ(Posted(), Notes{});

    h = Open();
    EXPECT_EQ(Posted(), Notes{Note(DeviceEvent::Open, h)});
}

struct LossCase {
    const char* name;
    std::function<void(PrivatePulseServer&)> cause;
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class PulseOutputLossTest : public PulseOutputTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(PulseOutputLossTest, PostsOneLostAndStillResetsAndCloses) {
    const DeviceHandle h = Open();
    EXPECT_EQ(Next(), Note(DeviceEvent::Open, h));
    a.Fill(0);
    b.Fill(1);
    output.Write(h, &a.header);
    output.Write(h, &b.header);
    // Playing, with the first buffer far from done.
    ASSERT_TRUE(support::WaitUntil(kPatience, [&] { return server.SinkState() == "RUNNING"; }))
        << "the sink did not start playing the stream within 10 s; its state: \"" << server.SinkState() << "\"\n"
        << server.Log();

    GetParam().cause(server);
    EXPECT_EQ(Next(), Note(DeviceEvent::Lost, h)) << server.Log();

    output.Reset(h);
    EXPECT_EQ(Posted(), (Notes{Note(DeviceEvent::Done, h, &a.header), Note(DeviceEvent::Done, h, &b.header)}));
    output.Write(h, &a.header);
    output.Close(h);
    EXPECT_EQ(Posted(), (Notes{Note(DeviceEvent::Done, h, &a.header), Note(DeviceEvent::Close, h)}));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, PulseOutputLossTest,
    ::testing::Values(LossCase{"ServerKilled", [](PrivatePulseServer& s) { s.Kill(); }},
                      // With no other sink to move to, the server kills the stream.
                      LossCase{"SinkRemoved",
                               [](PrivatePulseServer& s) {
                                   ASSERT_EQ(s.Pactl({"unload-module", "module-null-sink"}), 0);
                               }}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// No server running: the environment points at a socket that does not exist yet.
TEST(PulseOutputWithoutServer, FindsNoServerThenTheOneStartedLater) {
    PrivatePulseServer server;
    NotificationQueue notes;
    PulseAudioOutput output(notes.Poster());
    DeviceHandle h = 7;
    EXPECT_EQ(output.Open(PlaybackFormat(), &h), kOutputNoServer);
    EXPECT_EQ(h, 0u);

    ASSERT_TRUE(server.Start()) << server.Log();
    EXPECT_EQ(output.Open(PlaybackFormat(), &h), kOutputOk) << server.Log();
    EXPECT_NE(h, 0u);
    ASSERT_EQ(notes.Size(), 1u);
    EXPECT_EQ(notes.TryPop(), Note(DeviceEvent::Open, h));
}

// Refused before any server is asked: the harness only points the environment at its socket,
// which does not exist, so a wrong order would show as kOutputNoServer.
TEST(PulseOutputWithoutServer, RefusesEveryOtherFormat) {
    const struct {
        const char* name;
        PcmFormat format;
    } cases[] = {
        {"mono", {1, 1, 44100, 88200, 2, 16, 0}},
        {"48 kHz", {1, 2, 48000, 192000, 4, 16, 0}},
        {"8 bit", {1, 2, 44100, 88200, 2, 8, 0}},
        {"float", {3, 2, 44100, 352800, 8, 32, 0}},
        {"frame size not 4", {1, 2, 44100, 176400, 2, 16, 0}},
    };
    PrivatePulseServer server;
    NotificationQueue notes;
    PulseAudioOutput output(notes.Poster());
    for (const auto& c : cases) {
        DeviceHandle h = 7;
        EXPECT_EQ(output.Open(c.format, &h), kOutputFormatRefused) << c.name;
        EXPECT_EQ(h, 0u) << c.name;
    }
    EXPECT_EQ(notes.Size(), 0u);
}

// libpulse is opened at the first Open: a system without it, or with a file of that name that
// lacks a function we call, finds no server however many times it is asked, and nothing is posted.
TEST(PulseOutputWithoutTheLibrary, FindsNoServerAndPostsNothing) {
    const struct {
        const char* name;
        const char* library;
    } cases[] = {
        {"missing", "libquarnel-no-such-pulse.so.0"},
        {"without pa_ functions", "libm.so.6"},
    };
    PrivatePulseServer server;
    ASSERT_TRUE(server.Start()) << server.Log();
    for (const auto& c : cases) {
        NotificationQueue notes;
        PulseAudioOutput output(notes.Poster(), "Quarnel", c.library);
        for (int attempt = 0; attempt < 2; ++attempt) {
            DeviceHandle h = 7;
            EXPECT_EQ(output.Open(PlaybackFormat(), &h), kOutputNoServer) << c.name;
            EXPECT_EQ(h, 0u) << c.name;
            Buffer a;
            output.Write(7, &a.header);
            output.Reset(7);
            output.Close(7);
        }
        EXPECT_EQ(notes.Size(), 0u) << c.name;
    }
}

}  // namespace
}  // namespace quarnel
