#include "playback/Playback.h"

namespace quarnel::playback {

OutputResult Start(GeneratorState& s, AudioOutput& out) {
    if (s.playing) Stop(s, out);
    DeviceHandle handle = 0;
    const OutputResult result = out.Open(s.format, &handle);
    if (result != kOutputOk) return result;
    s.deviceHandle = handle;
    s.stopping = false;
    s.playing = true;
    return kOutputOk;
}

void Stop(GeneratorState& s, AudioOutput& out) {
    if (!s.playing) return;
    out.Reset(s.deviceHandle);
    s.playing = false;
    s.stopping = true;
}

void MMWomOpen(GeneratorState& s, AudioOutput& out, DeviceHandle handle) {
    // An open notice of a device that was already replaced by a later open.
    if (handle != s.deviceHandle) return;
    // Stopped before the device had opened: nothing was queued, so no done notice would
    // ever close it.
    if (s.stopping) {
        out.Close(handle);
        return;
    }
    s.headerA = BufferHeader{s.bufferA.data(), static_cast<uint32_t>(kBufferBytes)};
    s.headerB = s.headerA;
    s.headerB.data = s.bufferB.data();
    s.playing = true;
    // Buffer A goes out as its last fill left it.
    out.Write(handle, &s.headerA);
    s.right.phase = s.left.phase;
    FillBuf(s, s.bufferB, 0, s.left.phase, s.left.frequency);
    FillBuf(s, s.bufferB, 1, s.right.phase, s.right.frequency);
    out.Write(handle, &s.headerB);
}

void MMWomDone(GeneratorState& s, AudioOutput& out, DeviceHandle handle, BufferHeader* header) {
    // A buffer of an older device, or one returned while stopping: that device is finished.
    if (s.stopping || handle != s.deviceHandle) {
        out.Reset(handle);
        out.Close(handle);
        return;
    }
    // A header that is neither of ours has no buffer to refill; queueing it would hand the
    // device memory it does not own.
    SampleBuffer* buffer = header == &s.headerA ? &s.bufferA : header == &s.headerB ? &s.bufferB : nullptr;
    if (!buffer) return;
    // The device has returned this buffer, so it may be refilled now.
    FillBuf(s, *buffer, 0, s.left.phase, s.left.frequency);
    FillBuf(s, *buffer, 1, s.right.phase, s.right.frequency);
    out.Write(handle, header);
}

void MMWomClose(GeneratorState& s, DeviceHandle handle) {
    if (handle != s.deviceHandle) return;
    s.deviceHandle = 0;
}

void DeviceLost(GeneratorState& s, AudioOutput& out, DeviceHandle handle) {
    if (handle != s.deviceHandle) return;
    Stop(s, out);
    s.stopping = true;
    // Close even when nothing was queued and so no done notice will come to close it.
    out.Close(handle);
}

void FormClose(GeneratorState& s, AudioOutput& out) {
    Stop(s, out);
    s.stopping = true;
}

void Dispatch(GeneratorState& s, AudioOutput& out, const DeviceNotification& n) {
    switch (n.event) {
        case DeviceEvent::Open: MMWomOpen(s, out, n.handle); break;
        case DeviceEvent::Done: MMWomDone(s, out, n.handle, n.header); break;
        case DeviceEvent::Close: MMWomClose(s, n.handle); break;
        case DeviceEvent::Lost: DeviceLost(s, out, n.handle); break;
    }
}

}  // namespace quarnel::playback
