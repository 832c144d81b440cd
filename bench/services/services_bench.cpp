// Admission of a page's call: the table's work per call against a bare lookup of the key in the
// same map (the ratio is the overhead of the two label matches and the origin check), and the
// file scope's "**/*" over a deep path against a scan of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "config/permissions.hpp"

namespace {

const veltrano::config::PermissionTable& table() { return veltrano::config::permission_table(); }

void AdmitGrantedCall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(table().allows("console", "plugin:fs|write_text_file"));
}

void RefuseUnknownWindow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(table().allows("Main", "plugin:fs|write_text_file"));
}

void BareKeyLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(table().grants.find(std::string_view("plugin:fs|write_text_file")));
}

const std::string kDeepPath = "/home/user/Documents/Veltrano/projects/weld-study/simulations/weld-study/sweep/XStart_10/.vtcache";

void ScopeMatchDeepPath(benchmark::State& state) {
    const veltrano::config::GlobPattern all("**/*");
    for (auto _ : state) benchmark::DoNotOptimize(all.matches(kDeepPath));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDeepPath.size()));
}

void ScanDeepPath(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::count(kDeepPath.begin(), kDeepPath.end(), '/'));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kDeepPath.size()));
}

}  // namespace

BENCHMARK(AdmitGrantedCall);
BENCHMARK(RefuseUnknownWindow);
BENCHMARK(BareKeyLookup);
BENCHMARK(ScopeMatchDeepPath);
BENCHMARK(ScanDeepPath);
BENCHMARK_MAIN();
