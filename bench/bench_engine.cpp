// Naming throughput: realistic music-video file names through the preview's
// pure naming, with every rule ticked and with none.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine/naming.h"

namespace {

// Measures what naming::preview costs per file name. make_paths joins words from these tables into
// paths, drawing by chance which get a leading number, clutter, a language word or a trailing
// number, and run feeds the same list to the preview on each pass. The generator starts from a
// fixed seed inside make_paths, so the benchmarks with every rule and with none work on the same
// names at equal size, and their figures compare directly.
constexpr std::array<std::string_view, 24> artists = {
    "周杰伦",     "Taylor Swift", "BLACKPINK", "米津玄師",   "아이유", "張學友",
    "Beyond",     "宇多田ヒカル", "陈奕迅",    "Adele",      "五月天", "IU",
    "방탄소년단", "邓紫棋",       "Jay Chou",  "あいみょん", "李荣浩", "Coldplay",
    "蔡依林",     "TWICE",        "林俊杰",    "Ed Sheeran", "王菲",   "YOASOBI"};
constexpr std::array<std::string_view, 24> titles = {
    "晴天",     "Love Story", "春风",   "Lemon",        "좋은 날", "吻别",
    "海阔天空", "First Love", "十年",   "Hello",        "倔强",    "夜に駆ける",
    "Dynamite", "光年之外",   "七里香", "Shape of You", "红豆",    "Fix You",
    "日不落",   "TT",         "江南",   "Perfect",      "传奇",    "アイドル"};
// Brackets come in ASCII and full-width forms, and 1080 and 2160 also stand bare, so that plain
// numbers occur in the middle of a name.
constexpr std::array<std::string_view, 30> clutter = {"[1080P]",
                                                      "(720p)",
                                                      "【4K】",
                                                      "（HD）",
                                                      "x264",
                                                      "H265",
                                                      "HEVC",
                                                      "BluRay",
                                                      "WEB-DL",
                                                      "AAC",
                                                      "DTS",
                                                      "DDP5.1",
                                                      "www.mv-site.com",
                                                      "(默认)",
                                                      "【高清】",
                                                      "1080",
                                                      "2160",
                                                      "[MV]",
                                                      "(Live)",
                                                      "{官方版}",
                                                      "｛高清｝",
                                                      "[2160p]",
                                                      "[HR]",
                                                      "1920x1080",
                                                      "FLAC",
                                                      "Atmos",
                                                      "BDRip",
                                                      "mv.example.net",
                                                      "（标清）",
                                                      "[1080P MV]"};
constexpr std::array<std::string_view, 8> keywords = {"粤语", "國語", "国语", "日語",
                                                      "韓語", "英语", "台语", "閩南語"};
constexpr std::array<std::string_view, 7> separators = {" - ", "-", "_", " ", "—", "–", "."};
constexpr std::array<std::string_view, 7> extensions = {".mp4", ".mkv", ".MP4", ".avi",
                                                        ".mov", ".mpg", ".vob"};

// A deterministic generator (the standard distributions differ between
// libraries; the raw engine does not).
struct Gen {
  // Each new Gen replays the same sequence. Adding, removing or moving a draw changes the names
  // made after it, so figures from before and after no longer compare.
  std::mt19937 rng{20240601};
  // n must not be zero. The remainder favours low values slightly, which does not show with limits
  // this small.
  std::uint32_t below(std::uint32_t n) { return rng() % n; }
  // below(100) gives 0 to 99, so chance(40) holds for 0 to 39, forty values of a hundred.
  bool chance(int percent) { return below(100) < static_cast<std::uint32_t>(percent); }
  template <class A>
  std::string_view pick(const A& a) {
    return a[below(static_cast<std::uint32_t>(a.size()))];
  }
};

std::vector<std::string> make_paths(std::size_t n) {
  Gen g;
  std::vector<std::string> paths;
  paths.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string stem;
    if (g.chance(40)) {
      // A number from 1 to 300, with one zero put before it about half the time: 7 becomes 07, 120
      // becomes 0120.
      stem += std::to_string(g.below(300) + 1).insert(0, g.chance(50) ? "0" : "");
      stem += g.pick(separators);
    }
    stem += g.pick(artists);
    stem += g.pick(separators);
    stem += g.pick(titles);
    // 0 to 4 pieces of clutter; the same one may come up twice in a name.
    int extra = static_cast<int>(g.below(5));
    for (int k = 0; k < extra; ++k) {
      // The 30 in 100 that draw a separator can still get a space, as the table holds one.
      stem += g.chance(70) ? " " : g.pick(separators);
      stem += g.pick(clutter);
    }
    if (g.chance(30)) {
      stem += g.chance(50) ? " " : "-";
      stem += g.chance(50) ? std::string("(") + std::string(g.pick(keywords)) + ")"
                           : std::string(g.pick(keywords));
    }
    if (g.chance(20)) {
      stem += " - ";
      stem += std::to_string(g.below(20) + 1);
    }
    // Leaves a space right before the extension, as in "TT .mp4".
    if (g.chance(10)) stem += " ";
    paths.push_back("/media/music videos/" + std::string(g.chance(50) ? "华语/" : "K-Pop/") + stem +
                    std::string(g.pick(extensions)));
  }
  return paths;
}

// Sets only the switches; the number position, insert position and texts keep the defaults of
// naming::Options. Both orders of artist and title are on together.
naming::Options every_rule() {
  naming::Options o;
  o.rule_clean_junk = o.rule_remove_number = o.rule_remove_brackets = true;
  o.rule_artist_title = o.rule_title_artist = o.rule_add_number = true;
  o.rule_detect_language = o.rule_insert_char = o.rule_remove_text = true;
  o.rule_replace_text = true;
  return o;
}

void run(benchmark::State& state, const naming::Options& options) {
  const auto paths = make_paths(static_cast<std::size_t>(state.range(0)));
  std::size_t changed = 0;
  std::chrono::steady_clock::duration spent{};  // wall time: the naming runs on several threads
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    naming::Preview p = naming::preview(paths, options);
    spent += std::chrono::steady_clock::now() - start;
    changed = p.changed;
    benchmark::DoNotOptimize(p);
  }
  state.counters["changed"] = static_cast<double>(changed);
  // A plain number of nanoseconds (the console shows 4.2k for 4200 ns).
  state.counters["ns_per_name"] =
      std::chrono::duration<double, std::nano>(spent).count() /
      (static_cast<double>(state.iterations()) * static_cast<double>(paths.size()));
}

void BM_NameEveryRule(benchmark::State& state) { run(state, every_rule()); }
void BM_NameNoRule(benchmark::State& state) { run(state, naming::Options{}); }

BENCHMARK(BM_NameEveryRule)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NameNoRule)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
