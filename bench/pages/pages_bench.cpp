// The price of serving from the compressed table: a fresh decompression per request, set
// against copying the same bytes, and the fallback path of an unknown route.
#include <benchmark/benchmark.h>

#include <cstring>

#include "config/asset_table.hpp"
#include "platform/pages/page_service.hpp"

namespace {

using veltrano::config::AssetEntry;
using veltrano::config::embedded_pages;

const AssetEntry& largest() {
    const AssetEntry* best = embedded_pages().begin();
    for (const AssetEntry& e : embedded_pages())
        if (e.size > best->size) best = &e;
    return *best;
}

void GetLargestFile(benchmark::State& state) {
    const AssetEntry& e = largest();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto file = embedded_pages().get(e.path);
        bytes = file->size();
        benchmark::DoNotOptimize(file->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetLabel(std::string(e.path));
}

// Baseline: a fresh buffer holding the same bytes, as serving uncompressed files would cost.
void CopyLargestFile(benchmark::State& state) {
    const auto plain = *embedded_pages().get(largest().path);
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(plain);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain.size()));
}

void ServeShell(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(veltrano::platform::serve_page(embedded_pages(), "/", "veltrano://localhost"));
}

void ServeUnknownRoute(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(veltrano::platform::serve_page(embedded_pages(), "/nothing", "veltrano://localhost"));
}

void LookUpMissingPath(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(embedded_pages().get("/_app/immutable/chunks/missing.js"));
}

}  // namespace

BENCHMARK(GetLargestFile);
BENCHMARK(CopyLargestFile);
BENCHMARK(ServeShell);
BENCHMARK(ServeUnknownRoute);
BENCHMARK(LookUpMissingPath);
BENCHMARK_MAIN();
