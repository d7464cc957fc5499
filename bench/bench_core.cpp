#include <benchmark/benchmark.h>

#include "engine/GeneratorState.h"
#include "view/Trace.h"

namespace {

using namespace quarnel;

void BM_FillBufBothChannels(benchmark::State& st) {
    GeneratorState s;
    InitGeneratorState(s);
    for (auto _ : st) {
        FillBuf(s, s.bufferB, 0, s.left.phase, 1000);
        FillBuf(s, s.bufferB, 1, s.right.phase, 1000);
        benchmark::DoNotOptimize(s.bufferB.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(kBufferSamples));
}
BENCHMARK(BM_FillBufBothChannels)->Unit(benchmark::kMicrosecond);

void BM_ComputeTrace(benchmark::State& st) {
    GeneratorState s;
    InitGeneratorState(s);
    IdleRefill(s);
    for (auto _ : st) {
        ComputeTrace(s.bufferA, kViewWidth, kViewHeight, static_cast<ZoomMode>(st.range(0)), s.mainTrace,
                     s.shadowTrace);
        benchmark::DoNotOptimize(s.mainTrace.data());
    }
}
BENCHMARK(BM_ComputeTrace)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
