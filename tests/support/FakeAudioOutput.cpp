#include "tests/support/FakeAudioOutput.h"

#include <algorithm>
#include <utility>

namespace quarnel {

FakeAudioOutput::FakeAudioOutput(NotificationPoster post) : post_(std::move(post)) {}

uint64_t FakeAudioOutput::Checksum(const BufferHeader& h) {
    // FNV-1a over the bytes the device would play.
    uint64_t hash = 1469598103934665603ULL;
    const auto* bytes = reinterpret_cast<const uint8_t*>(h.data);
    for (uint32_t i = 0; i < h.bufferLength; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

void FakeAudioOutput::Violation(std::string what) { violations_.push_back(std::move(what)); }

std::vector<BufferHeader*> FakeAudioOutput::Queue() const {
    std::vector<BufferHeader*> headers;
    for (const Held& h : queue_) headers.push_back(h.header);
    return headers;
}

bool FakeAudioOutput::Holds(const BufferHeader* header) const {
    return std::any_of(queue_.begin(), queue_.end(), [header](const Held& h) { return h.header == header; });
}

OutputResult FakeAudioOutput::Open(const PcmFormat& format, DeviceHandle* handle) {
    ++openCalls_;
    if (openResult != kOutputOk) return openResult;
    if (open_ != 0) Close(open_);
    format_ = format;
    open_ = ++lastHandle_;
    *handle = open_;
    post_({DeviceEvent::Open, open_, nullptr});
    return kOutputOk;
}

void FakeAudioOutput::Write(DeviceHandle handle, BufferHeader* header) {
    if (!Current(handle)) {
        Violation("write on a device that is not open");
        return;
    }
    if (header->data == nullptr || header->bufferLength == 0) Violation("write of an empty header");
    if (Holds(header)) Violation("write of a buffer the device still holds");
    const uint64_t sum = Checksum(*header);
    writes_.push_back({handle, header, sum});
    queue_.push_back({header, sum});
}

bool FakeAudioOutput::ReturnNext() {
    if (queue_.empty() || open_ == 0) return false;
    const Held held = queue_.front();
    queue_.pop_front();
    if (Checksum(*held.header) != held.checksum) Violation("a buffer was changed while the device held it");
    post_({DeviceEvent::Done, open_, held.header});
    return true;
}

void FakeAudioOutput::ReturnAll() {
    while (ReturnNext()) {
    }
}

void FakeAudioOutput::LoseDevice() {
    if (open_ != 0) post_({DeviceEvent::Lost, open_, nullptr});
}

void FakeAudioOutput::Reset(DeviceHandle handle) {
    if (!Current(handle)) return;
    ++resetCalls_;
    ReturnAll();
}

void FakeAudioOutput::Close(DeviceHandle handle) {
    if (!Current(handle)) return;
    ++closeCalls_;
    ReturnAll();
    post_({DeviceEvent::Close, open_, nullptr});
    open_ = 0;
}

}  // namespace quarnel
