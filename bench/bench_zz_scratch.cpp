/*
 * Times two passes over one fixed folder tree, the bare platform::walk_files and the full
 * folder_scan::scan_files. The tree has to exist beforehand: a folder that cannot be opened is
 * walked as empty without an error, so BM_Walk would time almost nothing.
 */
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#include "app/engine/folder_scan.h"
#include "app/engine/scan_order.h"
#include "platform/fs.h"
#include "platform/paths.h"
static const char* D = "/tmp/zzscan/tree";
static void BM_Walk(benchmark::State& s) { for (auto _ : s) { size_t n=0; platform::walk_files(D, [&](std::string_view, std::string_view){++n;}); benchmark::DoNotOptimize(n);} }
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);
static void BM_ScanFiles(benchmark::State& s) { std::vector<std::string> e = {"mov","mpeg","mkv","vob","mp4","avi","mpg"}; for (auto _ : s) { auto r = folder_scan::scan_files(platform::system_fs(), D, e, true); benchmark::DoNotOptimize(r);} }
BENCHMARK(BM_ScanFiles)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
