#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "export/posix/ReplaceFile.h"

namespace {

using namespace quarnel;

void BM_BuildWaveFile(benchmark::State& st) {
    GeneratorState s;
    InitGeneratorState(s);
    IdleRefill(s);
    for (auto _ : st) {
        auto bytes = BuildWaveFile(s, CivilDate{2026, 3, 7});
        benchmark::DoNotOptimize(bytes.data());
    }
    st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(kWaveFileBytes));
}
BENCHMARK(BM_BuildWaveFile)->Unit(benchmark::kMicrosecond);

// Includes the fsync, so the figure depends on the disk under /tmp; wall time, as it mostly waits.
void BM_WriteWaveFile(benchmark::State& st) {
    std::string folder = "/tmp/quarnel-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        st.SkipWithError("mkdtemp failed");
        return;
    }
    GeneratorState s;
    InitGeneratorState(s);
    IdleRefill(s);
    const std::filesystem::path target = std::filesystem::path(folder) / "tone.wav";
    for (auto _ : st) {
        if (!WriteWaveFile(target, s).ok()) {
            st.SkipWithError("WriteWaveFile failed");
            break;
        }
    }
    st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(kWaveFileBytes));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_WriteWaveFile)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
