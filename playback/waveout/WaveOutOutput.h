#pragma once

#include <memory>

#include "playback/AudioOutput.h"

namespace quarnel {

// Plays through Windows' waveform-audio output, on device 0, the first output device.
//
// The device sends its open, done and close notices (CALLBACK_WINDOW) to a hidden message-only
// window of this output's own, created on the thread that creates the output: that thread must
// run a message loop. Every notification is posted from that window's procedure, never from
// inside a call of this output, so the poster may hand it straight to the form.
//
// A device that stalls or vanishes sends no done notice. While buffers are queued, a timer on
// the same window reads the play position; when it stands still for kStallMs, or the device
// stops answering, a Lost notification follows, once.
class WaveOutOutput final : public AudioOutput {
public:
    static constexpr unsigned kStallMs = 1500;
    static constexpr unsigned kWatchMs = 250;

    explicit WaveOutOutput(NotificationPoster poster);
    ~WaveOutOutput() override;

    WaveOutOutput(const WaveOutOutput&) = delete;
    WaveOutOutput& operator=(const WaveOutOutput&) = delete;

    // kOutputNoServer when there is no output device, kOutputFormatRefused when the device does not
    // take the format.
    OutputResult Open(const PcmFormat& format, DeviceHandle* handle) override;
    void Prepare(DeviceHandle handle, BufferHeader* header) override;
    // The device's own preparation ends when the device closes; this clears the flag.
    void Unprepare(DeviceHandle handle, BufferHeader* header) override;
    void Write(DeviceHandle handle, BufferHeader* header) override;
    void Reset(DeviceHandle handle) override;
    void Close(DeviceHandle handle) override;

    // Whether the hidden window could be made; without it Open fails.
    bool Usable() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel
