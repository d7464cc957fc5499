#pragma once

#include <cstdint>

#include "engine/GeneratorState.h"

namespace quarnel::testing {

// Buffer A as a refill with the controls' settings leaves it, the refill ending at the channels'
// present phases: what buffer A holds when it carries the tone the controls show.
inline SampleBuffer ControlsTone(const GeneratorState& s) {
    SampleBuffer b(kBufferSamples, 0);
    for (int32_t channel : {0, 1}) {
        const ToneChannel& c = channel == 0 ? s.left : s.right;
        const int64_t advance = int64_t{44200} * ToneStep(s, c.frequency) % s.tableSize;
        int32_t phase = static_cast<int32_t>((c.phase - advance + s.tableSize) % s.tableSize);
        FillBuf(s, b, channel, phase, c.frequency);
    }
    return b;
}

}  // namespace quarnel::testing
