#pragma once

#include <span>

#include "engine/GeneratorState.h"

namespace quarnel {

// Points of the trace of buffer A on a view of width x height, one per column, and its
// one-pixel drop shadow. Zoom 1 reads every 16th sample, zoom 2 every 4th, otherwise every one.
void ComputeTrace(std::span<const int16_t> bufferA, int32_t width, int32_t height, ZoomMode zoom,
                  TracePoints& mainTrace, TracePoints& shadowTrace);

// The idle refill of buffer A, then the traces of the view from buffer A.
void SynthWave(GeneratorState& state);

}  // namespace quarnel
