// Scan ordering throughput: sort keys and row texts for a large whole-tree
// listing, under both path rule sets.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/engine/scan_order.h"

namespace {

// Times the sorting and the row texts of scanned paths. listing makes n paths from a fixed seed,
// and the two sort benchmarks order a fresh copy of them on each pass, one with the POSIX key and
// slashes, the other with the Windows key and backslashes. The row benchmark formats 20,000
// unsorted paths.
std::vector<std::string> listing(std::size_t n, const std::string& folder, char sep) {
  const char* folders[] = {"Live", "2020", "(Live)", "演唱会", "Live 2", ".archive", "Ärzte"};
  const char* names[] = {"周杰伦 - 晴天", "Taylor Swift - Love Story", "İstanbul", "ΟΔΟΣ 1", "Song"};
  const char* exts[] = {".mp4", ".MKV", ".avi", ".Mov"};
  std::mt19937 rng(7);
  std::vector<std::string> paths;
  paths.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string p = folder;
    // 0, 1 or 2 folder levels, so about a third of the files lie directly in the top folder.
    for (std::size_t depth = rng() % 3; depth > 0; --depth) p += sep + std::string(folders[rng() % 7]);
    p += sep + std::string(names[rng() % 5]) + " " + std::to_string(rng() % 1000) + exts[rng() % 4];
    paths.push_back(std::move(p));
  }
  return paths;
}

void BM_SortPosix(benchmark::State& state) {
  const auto paths = listing(static_cast<std::size_t>(state.range(0)), "/home/me/MV", '/');
  for (auto _ : state) {
    // Without a fresh copy, each pass after the first would sort a list already in order. The
    // copying is part of the measured time.
    auto copy = paths;
    scan_order::sort_paths(copy, "/home/me/MV", "/home/me", &scan_order::posix::sort_key);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortPosix)->Arg(1000)->Arg(20000);

void BM_SortWindows(benchmark::State& state) {
  const auto paths = listing(static_cast<std::size_t>(state.range(0)), "D:\\MV", '\\');
  for (auto _ : state) {
    auto copy = paths;
    scan_order::sort_paths(copy, "D:\\MV", "C:\\Users\\me", &scan_order::win::sort_key);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortWindows)->Arg(1000)->Arg(20000);

void BM_RowsWindows(benchmark::State& state) {
  const auto paths = listing(20000, "D:\\MV", '\\');
  for (auto _ : state) {
    for (const auto& p : paths)
      benchmark::DoNotOptimize(scan_order::win::display_text(p, "D:\\MV", "C:\\", true));
  }
  // Counts rows, not passes, so the reported rate is rows per second.
  state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_RowsWindows);

}  // namespace

BENCHMARK_MAIN();
