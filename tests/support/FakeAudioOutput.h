#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "playback/AudioOutput.h"

namespace quarnel {

// An output device for tests, stepped by hand. It plays nothing: a test decides when a
// queued buffer comes back (ReturnNext) or when the device is lost (LoseDevice). It
// checks how it is used and records every misuse, above all a buffer changed while it
// held it.
class FakeAudioOutput final : public AudioOutput {
public:
    struct WriteRecord {
        DeviceHandle handle = 0;
        BufferHeader* header = nullptr;
        uint64_t checksum = 0;  // of the buffer's bytes when it was queued
    };

    explicit FakeAudioOutput(NotificationPoster post);

    OutputResult Open(const PcmFormat& format, DeviceHandle* handle) override;
    void Write(DeviceHandle handle, BufferHeader* header) override;
    void Reset(DeviceHandle handle) override;
    void Close(DeviceHandle handle) override;

    // What the next Open returns; kOutputOk opens.
    OutputResult openResult = kOutputOk;

    // The head of the queue has been played: a Done notification for it. False if none queued.
    bool ReturnNext();
    // The device goes away: a Lost notification. It stays open until closed.
    void LoseDevice();

    bool IsOpen() const { return open_ != 0; }
    DeviceHandle OpenHandle() const { return open_; }
    // The buffers it holds, the one to come back next first.
    std::vector<BufferHeader*> Queue() const;
    const std::vector<WriteRecord>& Writes() const { return writes_; }
    const std::vector<std::string>& Violations() const { return violations_; }
    int OpenCalls() const { return openCalls_; }
    int ResetCalls() const { return resetCalls_; }    // on an open device
    int CloseCalls() const { return closeCalls_; }    // on an open device
    PcmFormat LastFormat() const { return format_; }

    static uint64_t Checksum(const BufferHeader& header);

private:
    struct Held {
        BufferHeader* header;
        uint64_t checksum;
    };
    void ReturnAll();
    bool Holds(const BufferHeader* header) const;
    void Violation(std::string what);
    bool Current(DeviceHandle handle) const { return handle != 0 && handle == open_; }

    NotificationPoster post_;
    DeviceHandle open_ = 0;
    DeviceHandle lastHandle_ = 0;
    PcmFormat format_{};
    std::deque<Held> queue_;
    std::vector<WriteRecord> writes_;
    std::vector<std::string> violations_;
    int openCalls_ = 0;
    int resetCalls_ = 0;
    int closeCalls_ = 0;
};

}  // namespace quarnel
