#pragma once

#include <memory>
#include <string>

#include "playback/AudioOutput.h"

namespace quarnel {

// Plays through a PulseAudio server over libpulse's threaded main loop. Every Open makes a
// connection of its own, so a server that appears later is found by the next Open.
// Accepts s16le stereo at 44100 Hz only. The notifications are posted from the UI thread or
// from libpulse's thread under the main loop's lock, except the final Close, which Close()
// posts on the UI thread after libpulse's thread has ended.
class PulseAudioOutput final : public AudioOutput {
public:
    explicit PulseAudioOutput(NotificationPoster poster, std::string applicationName = "Quarnel");
    ~PulseAudioOutput() override;

    PulseAudioOutput(const PulseAudioOutput&) = delete;
    PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

    // Blocks for at most about two seconds: kOutputNoServer when no server can be reached,
    // kOutputTimeout when one is reached but does not answer.
    OutputResult Open(const PcmFormat& format, DeviceHandle* handle) override;
    // A trailing part of a frame (bufferLength not a multiple of 4) is not played.
    void Write(DeviceHandle handle, BufferHeader* header) override;
    void Reset(DeviceHandle handle) override;
    void Close(DeviceHandle handle) override;

private:
    struct Connection;

    NotificationPoster poster_;
    std::string applicationName_;
    DeviceHandle lastHandle_ = 0;
    std::unique_ptr<Connection> connection_;  // null while no device is open
};

// The Linux desktop's output: the sound server's default sink.
std::unique_ptr<AudioOutput> MakeDesktopAudioOutput(NotificationPoster post);

}  // namespace quarnel
