#include "playback/AudioOutput.h"
#include "playback/pulse/PulseAudioOutput.h"

namespace quarnel {

std::unique_ptr<AudioOutput> MakeDesktopAudioOutput(NotificationPoster post) {
    return std::make_unique<PulseAudioOutput>(std::move(post));
}

}  // namespace quarnel
