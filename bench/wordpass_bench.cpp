// SPDX-License-Identifier: ISC
// The word pass against a plain copy of the same 512 bytes.
#include "wordpass.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void swapchunk_bytes(benchmark::State &state)
{
    const auto n = static_cast<std::int32_t>(state.range(0));
    unsigned char chunk[chunk_size] = {};
    benchmark::DoNotOptimize(chunk);
    for (auto _ : state) {
        benchmark::DoNotOptimize(swapchunk(chunk, n));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * n);
}
// A full chunk, as almost every chunk is, and the short last one at its worst.
BENCHMARK(swapchunk_bytes)->Arg(chunk_size)->Arg(chunk_size - 1);

void memcpy_chunk(benchmark::State &state)
{
    unsigned char from[chunk_size] = {};
    unsigned char to[chunk_size];
    benchmark::DoNotOptimize(from);
    for (auto _ : state) {
        std::memcpy(to, from, sizeof to);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * chunk_size);
}
BENCHMARK(memcpy_chunk);

} // namespace
