#pragma once

#include <functional>

#include "engine/GeneratorState.h"

namespace quarnel {

enum class DeviceEvent { Open, Done, Close, Lost };

struct DeviceNotification {
    DeviceEvent event = DeviceEvent::Open;
    DeviceHandle handle = 0;
    BufferHeader* header = nullptr;  // the returned buffer, for Done only
};

// Hands a notification to the UI thread. Called from any thread, possibly under the device's
// own lock: it must only queue the notification and return.
using NotificationPoster = std::function<void(const DeviceNotification&)>;

// Results of Open.
enum OutputResult : int {
    kOutputOk = 0,
    kOutputNoServer = 1,       // no sound server could be reached
    kOutputTimeout = 2,        // the server did not answer in time
    kOutputFormatRefused = 3,  // the server refused the stream's format
    kOutputFailed = 4,         // any other failure
};

// The sound output as the playback relies on it. All calls come from the UI thread; the
// notifications go through the poster, in the order they happen.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens the default output with this format. On success returns kOutputOk, sets *handle
    // and an Open notification follows. A device still open is closed first.
    virtual OutputResult Open(const PcmFormat& format, DeviceHandle* handle) = 0;
    // Queues a buffer: queued buffers play in order without a gap, and each one that has been
    // played (handed over to the server in full) comes back with a Done notification. What the
    // device needs to take it (a copy, a prepared header) the output makes for itself.
    virtual void Write(DeviceHandle handle, BufferHeader* header) = 0;
    // Stops output at once: when it returns the device reads none of the queued buffers any more,
    // and each of them comes back with a Done notification.
    // Nothing happens on a device that is not open.
    virtual void Reset(DeviceHandle handle) = 0;
    // Returns any queued buffer as Reset does, then posts a Close notification. When it returns,
    // the device reads no buffer any more. Nothing happens on a device that is not open.
    virtual void Close(DeviceHandle handle) = 0;
};

}  // namespace quarnel
