#include "view/Trace.h"

namespace quarnel {

void ComputeTrace(std::span<const int16_t> bufferA, int32_t width, int32_t height, ZoomMode zoom,
                  TracePoints& mainTrace, TracePoints& shadowTrace) {
    const int32_t half = height / 2;
    const double scale = half / 32767.0;
    const std::size_t stride = zoom == ZoomMode::Quarter ? 16 : zoom == ZoomMode::Normal ? 4 : 1;
    mainTrace.resize(static_cast<std::size_t>(width));
    shadowTrace.resize(static_cast<std::size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        const std::size_t index = static_cast<std::size_t>(x) * stride;
        const int16_t s = index < bufferA.size() ? bufferA[index] : 0;
        // The extended product keeps a full-scale peak just inside the view (y = 1, not 0).
        const auto offset = static_cast<int32_t>(static_cast<long double>(s) * static_cast<long double>(scale));
        const int32_t y = half - offset;
        mainTrace[static_cast<std::size_t>(x)] = {x, y};
        shadowTrace[static_cast<std::size_t>(x)] = {x + 1, y + 1};
    }
}

void SynthWave(GeneratorState& state) {
    IdleRefill(state);
    ComputeTrace(state.bufferA, kViewWidth, kViewHeight, state.zoomMode, state.mainTrace, state.shadowTrace);
}

}  // namespace quarnel
