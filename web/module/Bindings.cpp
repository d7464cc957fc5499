// The boundary between the page and the C++ rules: what the page's script may call, and the
// one way back (the sound output's notifications). See Bindings.md.
#include <emscripten/bind.h>

#include <memory>
#include <string>

#include "engine/GeneratorState.h"
#include "playback/Playback.h"
#include "web/module/WebAudioOutput.h"

namespace quarnel {

namespace {

// Until the window's rules are compiled in, the page plays the engine's tone with the desktop's
// double-buffered playback over its Web Audio output.
class Player {
public:
    explicit Player(emscripten::val output)
        : output_(std::move(output), [this](const DeviceNotification& n) { playback::Dispatch(state_, output_, n); }) {
        InitGeneratorState(state_);
        IdleRefill(state_);
    }
    ~Player() {
        playback::FormClose(state_, output_);
        ReleaseGeneratorState(state_);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void SetTone(int32_t frequency, int32_t volume) {
        state_.left.frequency = state_.right.frequency = frequency;
        state_.left.amplitude = state_.right.amplitude = volume / 10.0;
        IdleRefill(state_);
    }
    // False: the page has no sound output.
    bool Play() { return playback::Start(state_, output_) == kOutputOk; }
    void Stop() { playback::Stop(state_, output_); }
    bool Playing() const { return state_.playing; }
    void Notify(const std::string& event, uint32_t handle, uint32_t id) { output_.Deliver(event, handle, id); }

private:
    GeneratorState state_;
    WebAudioOutput output_;
};

}  // namespace

EMSCRIPTEN_BINDINGS(quarnel) {
    emscripten::class_<Player>("Player")
        .constructor<emscripten::val>()
        .function("setTone", &Player::SetTone)
        .function("play", &Player::Play)
        .function("stop", &Player::Stop)
        .function("playing", &Player::Playing)
        .function("notify", &Player::Notify);
}

}  // namespace quarnel
