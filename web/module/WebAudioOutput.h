#pragma once

#include <emscripten/val.h>

#include "playback/AudioOutput.h"

namespace quarnel {

// The AudioOutput of the page: every call goes to the page's WebAudioOutput (web/audio-output.js),
// and what that object reports comes back through Deliver, already outside the call that caused
// it, so it is posted on as it arrives.
class WebAudioOutput final : public AudioOutput {
public:
    WebAudioOutput(emscripten::val output, NotificationPoster post);
    // Stops the page's output, which then reports nothing more to a poster that may be gone.
    ~WebAudioOutput() override;
    WebAudioOutput(const WebAudioOutput&) = delete;
    WebAudioOutput& operator=(const WebAudioOutput&) = delete;

    OutputResult Open(const PcmFormat& format, DeviceHandle* handle) override;
    void Write(DeviceHandle handle, BufferHeader* header) override;
    void Reset(DeviceHandle handle) override;
    void Close(DeviceHandle handle) override;

    // id: the header's address, for Done.
    void Deliver(DeviceEvent event, DeviceHandle handle, uint32_t id);

private:
    emscripten::val output_;
    NotificationPoster post_;
};

}  // namespace quarnel
