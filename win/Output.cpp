#include "win/Output.h"

#include "playback/waveout/WaveOutOutput.h"

namespace quarnel {

// The output's notices come to message-only windows of its own, on this thread; the window gets
// the notifications through the poster.
std::unique_ptr<WaveOutOutput> MakeWindowOutput(NotificationPoster post) {
    return std::make_unique<WaveOutOutput>(std::move(post));
}

}  // namespace quarnel
