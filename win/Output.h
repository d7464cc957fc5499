#pragma once

#include <windows.h>

#include <memory>

#include "playback/AudioOutput.h"

namespace quarnel {

// The sound output for this window; its notifications reach the form on the window's thread.
std::unique_ptr<AudioOutput> MakeWindowOutput(HWND window, NotificationPoster post);

}  // namespace quarnel
