// What the browser tests play and expect to hear: buffers filled one after the other as a play
// fills them, both channels from the left channel's phase.
#include <emscripten/emscripten.h>

#include <span>

#include "engine/GeneratorState.h"

extern "C" EMSCRIPTEN_KEEPALIVE void ToneStream(int32_t frequency, double amplitude, int32_t buffers,
                                                int16_t* out) {
    using namespace quarnel;
    GeneratorState s;
    InitGeneratorState(s);
    s.left.amplitude = s.right.amplitude = amplitude;
    for (int32_t b = 0; b < buffers; ++b) {
        const std::span<int16_t> buffer(out + static_cast<std::size_t>(b) * kBufferSamples, kBufferSamples);
        s.right.phase = s.left.phase;
        FillBuf(s, buffer, 0, s.left.phase, frequency);
        FillBuf(s, buffer, 1, s.right.phase, frequency);
    }
}
