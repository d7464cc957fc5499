#include "win/Output.h"

#include "playback/waveout/WaveOutOutput.h"

namespace quarnel {

std::unique_ptr<AudioOutput> MakeWindowOutput(NotificationPoster post) {
    return std::make_unique<WaveOutOutput>(std::move(post));
}

}  // namespace quarnel
