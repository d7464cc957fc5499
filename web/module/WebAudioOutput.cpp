#include "web/module/WebAudioOutput.h"

#include <cstdint>

namespace quarnel {

WebAudioOutput::WebAudioOutput(emscripten::val output, NotificationPoster post)
    : output_(std::move(output)), post_(std::move(post)) {}

WebAudioOutput::~WebAudioOutput() {
    output_.call<void>("shutdown");
}

OutputResult WebAudioOutput::Open(const PcmFormat& format, DeviceHandle* handle) {
    // The page plays 16-bit stereo at 44100 Hz and nothing else.
    if (format.formatTag != 1 || format.channels != 2 || format.samplesPerSec != 44100 ||
        format.bitsPerSample != 16) {
        return kOutputFormatRefused;
    }
    const auto opened = output_.call<uint32_t>("open");
    if (opened == 0) return kOutputFailed;
    *handle = opened;
    return kOutputOk;
}

void WebAudioOutput::Write(DeviceHandle handle, BufferHeader* header) {
    // The page copies the samples before this returns, so the view over wasm memory is not kept.
    const std::size_t samples = header->bufferLength / sizeof(int16_t);
    output_.call<void>("write", handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(header)),
                       emscripten::val(emscripten::typed_memory_view(samples, header->data)));
}

void WebAudioOutput::Reset(DeviceHandle handle) {
    output_.call<void>("reset", handle);
}

void WebAudioOutput::Close(DeviceHandle handle) {
    output_.call<void>("close", handle);
}

void WebAudioOutput::Deliver(DeviceEvent event, DeviceHandle handle, uint32_t id) {
    DeviceNotification n;
    n.event = event;
    n.handle = handle;
    if (n.event == DeviceEvent::Done) n.header = reinterpret_cast<BufferHeader*>(static_cast<uintptr_t>(id));
    post_(n);
}

}  // namespace quarnel
