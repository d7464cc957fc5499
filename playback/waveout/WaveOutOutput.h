#pragma once

#include <memory>

#include "playback/AudioOutput.h"

namespace quarnel {

struct WaveOutCalls;

// Plays through Windows' waveform-audio output, on device 0, the first output device.
//
// The device sends its open, done and close notices (CALLBACK_WINDOW) to a hidden message-only
// window of this output's own, created at the first Open on the thread that calls it: that thread
// must run a message loop, and make every call of this output. Every notification is posted from
// that window's procedure, never from inside a call of this output, so the poster may hand it
// straight to the form.
//
// The device plays copies of the buffers, taken as each is queued: it never reads the form's
// memory, so a device that stopped answering can be left behind without harm.
//
// A device that stalls or vanishes sends no done notice. While buffers are queued, a timer reads
// the play position every kWatchMs; when it stands still for kStallMs, or the device refuses a
// buffer, a Lost notification follows, once. Under Wine a killed or stopped sound server leaves
// the position standing at once, while a playing one moves it every few milliseconds, even on a
// loaded machine; kStallMs leaves room for a starved stretch and still tells a loss within a
// second. CheckStill, called before the timer that ends a play, tells a device that has stood
// still for kEndStallMs: a play that ends while the device stands still ended by a loss. A lost device's
// buffers come back from this output, and its reset and close run on a thread of their own, since under Wine
// a stopped sound server never answers. An open that does not answer within two seconds fails with
// kOutputTimeout; a reset or close that takes over a second makes the device count as lost.
class WaveOutOutput final : public AudioOutput {
public:
    static constexpr unsigned kStallMs = 500;
    static constexpr unsigned kWatchMs = 100;
    static constexpr unsigned kEndStallMs = 100;

    explicit WaveOutOutput(NotificationPoster poster);
    // Over those device calls and clock (playback/waveout/WaveOutCalls.h), for a test's device.
    WaveOutOutput(NotificationPoster poster, const WaveOutCalls& calls);
    ~WaveOutOutput() override;

    WaveOutOutput(const WaveOutOutput&) = delete;
    WaveOutOutput& operator=(const WaveOutOutput&) = delete;

    // kOutputNoServer when there is no output device, kOutputFormatRefused when the device does not
    // take the format.
    OutputResult Open(const PcmFormat& format, DeviceHandle* handle) override;
    // Copies the buffer into a header of the device's own, prepared at its first write (and again
    // when its size changes); Close releases them, since the device holds them only while open.
    void Write(DeviceHandle handle, BufferHeader* header) override;
    void Reset(DeviceHandle handle) override;
    void Close(DeviceHandle handle) override;

    // Reads the positions now and hands a Lost notification straight to the poster for a device
    // that has stood still for kEndStallMs (waiting out the rest of that at most). Called from
    // the window's procedure, outside any call of the form, so the form takes it while it still
    // plays.
    void CheckStill();

private:
    struct Impl;
    void Prepare(DeviceHandle handle, BufferHeader* header);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarnel
