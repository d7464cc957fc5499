#pragma once

#include "engine/GeneratorState.h"
#include "playback/AudioOutput.h"

namespace quarnel::playback {

// Double-buffered streaming over an AudioOutput. Everything runs on the UI thread; the
// notifications are those the output posted.

// Stops a running play first. Returns the device's result: kOutputOk when playback starts.
OutputResult Start(GeneratorState& state, AudioOutput& output);
void Stop(GeneratorState& state, AudioOutput& output);
void MMWomOpen(GeneratorState& state, AudioOutput& output, DeviceHandle handle);
void MMWomDone(GeneratorState& state, AudioOutput& output, DeviceHandle handle, BufferHeader* header);
void MMWomClose(GeneratorState& state, DeviceHandle handle);
// The device went away mid-play (server gone, stream failed): end as after Stop.
void DeviceLost(GeneratorState& state, AudioOutput& output, DeviceHandle handle);
void FormClose(GeneratorState& state, AudioOutput& output);

void Dispatch(GeneratorState& state, AudioOutput& output, const DeviceNotification& n);

}  // namespace quarnel::playback
