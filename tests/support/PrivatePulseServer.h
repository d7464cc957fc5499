#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace quarnel::support {

// A PulseAudio server of the test's own, started by tests/support/private-pulse, with one null
// sink (s16le, stereo, 44100 Hz) as the default sink and all its files in a temporary folder: the
// user's real server and settings are never touched. Works as root and as a normal user.
//
// Construction already points PULSE_SERVER (and the client config) of this process at the
// private socket, so any libpulse client opened afterwards, and pactl/parecord started by
// this class, talk to this server only; before Start() that socket does not exist. The
// destructor stops everything it started, restores the environment and removes the folder.
// Use it from the test's main thread.
class PrivatePulseServer {
public:
    explicit PrivatePulseServer(std::string sinkName = "quarnel_test");
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // Starts the server (again, after Kill or Stop) and waits until it answers. On false
    // Log() says what failed.
    bool Start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // SIGKILL: the clients see their connection drop.
    void Kill();
    // SIGTERM, an orderly shutdown.
    void Stop();
    // SIGSTOP / SIGCONT: while paused the socket still accepts connections but nobody answers.
    void Pause();
    void Resume();
    bool Running();

    const std::string& Address() const { return address_; }  // unix:<folder>/native
    const std::string& SinkName() const { return sinkName_; }
    std::string Log() const;  // what failed, then what the server and the recorder printed

    // Runs pactl against this server: its exit status (-1 if it did not finish in 10 s).
    int Pactl(const std::vector<std::string>& args, std::string* output = nullptr);

    // The sink's state as `pactl list short sinks` shows it ("RUNNING" while a stream plays,
    // "IDLE"), empty when the server does not answer.
    std::string SinkState();

    // Starts recording the sink's monitor and waits until the first sound data reaches the
    // recorder. An idle null sink has rendered up to two seconds ahead; the monitor delivers
    // nothing until real time catches up with that, and a stream started before then would be
    // heard only that much later. From the first data on, the sink renders in the recorder's
    // 20 ms blocks. Start playing only after this returns.
    bool StartRecorder(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What has been recorded so far, whole frames; the recorder keeps running.
    std::vector<int16_t> Recording() const;
    // The same from sample `from` on (a whole frame's first), so that a long recording is not
    // read from its start at every look; RecordedSamples() is where the recording stands now.
    std::vector<int16_t> Recording(std::size_t from) const;
    std::size_t RecordedSamples() const;
    // Waits until the recording holds sound followed by at least `silence` of silence: what
    // was played has reached the monitor in full.
    bool WaitForSoundToEnd(std::chrono::milliseconds silence = std::chrono::milliseconds(100),
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Stops the recorder; returns everything recorded, interleaved s16le, left first.
    std::vector<int16_t> StopRecorder();

private:
    bool Fail(std::string what);


    std::string sinkName_;
    std::string dir_;
    std::string socket_;
    std::string address_;
    std::string failure_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
    ChildProcess server_;
    ChildProcess recorder_;
};

// Up to this many interleaved samples of a play's head may be recorded as silence: a stream
// starting on an idle null sink makes the sink rewind over what it had already rendered.
inline constexpr std::size_t kSilentHead = QUARNEL_SILENT_HEAD;

// Polls `done` until it holds (true) or `timeout` has passed (false).
template <typename Pred>
bool WaitUntil(std::chrono::milliseconds timeout, Pred done) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Where `samples` starts in `recording`, if it occurs there in full and unchanged.
std::optional<std::size_t> FindSamples(std::span<const int16_t> recording,
                                       std::span<const int16_t> samples);

// Where `played` starts in `recording`, if it was recorded in full and unchanged, except that up
// to `silentHead` samples at its start may have been recorded as silence. A stream starting on
// an idle sink makes the sink rewind over what it had already rendered (the sink's latency,
// about 20 ms with the recorder attached); the sink then plays the stream from its first
// sample, but the monitor has already delivered silence for that stretch.
std::optional<std::size_t> FindPlayed(std::span<const int16_t> recording,
                                      std::span<const int16_t> played, std::size_t silentHead);

}  // namespace quarnel::support
