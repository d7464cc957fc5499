#include "win/Output.h"

namespace quarnel {

namespace {

// No device: every open fails, so the form shows its failure box.
class NoOutput final : public AudioOutput {
public:
    OutputResult Open(const PcmFormat&, DeviceHandle*) override { return kOutputNoServer; }
    void Prepare(DeviceHandle, BufferHeader*) override {}
    void Unprepare(DeviceHandle, BufferHeader*) override {}
    void Write(DeviceHandle, BufferHeader*) override {}
    void Reset(DeviceHandle) override {}
    void Close(DeviceHandle) override {}
};

}  // namespace

std::unique_ptr<AudioOutput> MakeWindowOutput(HWND, NotificationPoster) {
    return std::make_unique<NoOutput>();
}

}  // namespace quarnel
