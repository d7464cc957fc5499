#pragma once

#include <memory>

#include "playback/waveout/WaveOutOutput.h"

namespace quarnel {

// The sound output for the window; its notifications reach the form on the window's thread.
std::unique_ptr<WaveOutOutput> MakeWindowOutput(NotificationPoster post);

}  // namespace quarnel
