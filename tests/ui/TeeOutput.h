#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "playback/AudioOutput.h"

namespace quarnel::testing {

// Passes everything on to a real output and keeps what each write queued, as it stood when
// it was queued: the stream the device should have played.
class TeeOutput final : public AudioOutput {
public:
    TeeOutput(std::unique_ptr<AudioOutput> real, std::vector<int16_t>* queued)
        : real_(std::move(real)), queued_(queued) {}

    OutputResult Open(const PcmFormat& f, DeviceHandle* h) override { return real_->Open(f, h); }
    void Write(DeviceHandle h, BufferHeader* b) override {
        if (queued_) queued_->insert(queued_->end(), b->data, b->data + b->bufferLength / 2);
        if (onWrite) onWrite(*b);
        ++writes;
        real_->Write(h, b);
    }
    void Reset(DeviceHandle h) override { real_->Reset(h); }
    void Close(DeviceHandle h) override { real_->Close(h); }

    int writes = 0;
    std::function<void(const BufferHeader&)> onWrite;  // sees each buffer as it is queued

private:
    std::unique_ptr<AudioOutput> real_;
    std::vector<int16_t>* queued_;
};

}  // namespace quarnel::testing
