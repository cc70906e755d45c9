// The rename workflow end to end through the window (needs a display):
// a whole-tree scan of 100,000 files into empty lists and into full ones,
// next to `find DIR -type f | sort` on the same tree; the preview of those
// files with every rule ticked, and the peak memory of a process that lists
// and previews them; and a key release that renames 10,000 listed files
// with every rule ticked.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/engine/folder_scan.h"
#include "app/sorvella.h"
#include "platform/fs.h"

namespace {

namespace fs = std::filesystem;

// Drives the real window and compares its folder scan with find and sort on the same files. main
// makes a temporary folder and the window, runs the benchmarks in the order they are registered,
// prints the ratios and removes the folder. The first benchmark builds the tree that the next two
// read, and the three leave their mean times in shared variables for main. The last lists a flat
// folder and sends key events to an entry to time the preview.
class BenchSorvella : public Sorvella {
 public:
  // Keeps the check that the constructor puts on a timer from running in the middle of a
  // measurement.
  void _auto_check_update() override {}
};

std::unique_ptr<BenchSorvella> app;
fs::path work;
double first_fill_seconds = 0, rescan_seconds = 0, find_seconds = 0, collect_seconds = 0;
double peak_rss_mb = 0;

const char* const kArtists[] = {"周杰伦", "邓紫棋", "Adele", "陈奕迅", "Taylor Swift",
                                "王菲",   "BTS",    "林俊杰", "Beyond", "孙燕姿"};
const char* const kTitles[] = {"晴天", "光年之外", "Hello", "十年", "Love Story", "红豆", "Dynamite",
                               "江南", "海阔天空", "遇见"};
const char* const kClutter[] = {" [1080P]", " x264", " (Live)", " 粤语", " [MV]", "", " 4K", " HD"};
const char* const kExts[] = {".mp4", ".mkv", ".MP4", ".avi", ".mov", ".mpg", ".vob", ".mpeg"};

// The index makes each name unique. 123 gives artist 3, title 12 % 10 = 2, clutter 17 % 8 = 1 and
// extension 41 % 8 = 1: "陈奕迅 - Hello x264 123.mkv".
std::string video_name(std::size_t i) {
  return std::string(kArtists[i % 10]) + " - " + kTitles[(i / 10) % 10] + kClutter[(i / 7) % 8] + " " +
         std::to_string(i) + kExts[(i / 3) % 8];
}

// The temporary stream creates an empty file and closes it at once.
void touch(const fs::path& p) { std::ofstream(p, std::ios::binary); }

// 10 x 10 folders of 1,000 files each.
fs::path make_tree() {
  const fs::path top = work / "tree";
  std::size_t i = 0;
  for (int a = 0; a < 10; ++a)
    for (int b = 0; b < 10; ++b) {
      const fs::path dir = top / (std::string(kArtists[a]) + " " + std::to_string(a)) /
                           ("专辑 " + std::to_string(b));
      fs::create_directories(dir);
      // i runs on across the folders, so no name repeats anywhere in the tree.
      for (int f = 0; f < 1000; ++f) touch(dir / video_name(i++));
    }
  return top;
}

fs::path make_flat(std::size_t n) {
  const fs::path dir = work / "flat";
  fs::create_directories(dir);
  for (std::size_t i = 0; i < n; ++i) touch(dir / video_name(i));
  return dir;
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The tree of the scan benchmarks, made once.
const fs::path& tree() {
  static const fs::path top = make_tree();
  return top;
}

void every_rule() {
  for (const tk::BoolVar* v :
       {&app->rule_clean_junk, &app->rule_remove_number, &app->rule_remove_brackets,
        &app->rule_artist_title, &app->rule_title_artist, &app->rule_add_number,
        &app->rule_detect_language, &app->rule_insert_char, &app->rule_remove_text,
        &app->rule_replace_text})
    v->set(true);
  app->replace_from.set("Live");
}

double scan_tree(benchmark::State& state, bool empty_lists) {
  app->folder_path.set(tree().string());
  app->include_subfolders.set(true);
  app->_refresh_file_list();
  tk::call({"update", "idletasks"});
  double total = 0;
  for (auto _ : state) {
    if (empty_lists) {
      state.PauseTiming();
      tk::listbox_clear(app->left_listbox);
      tk::listbox_clear(app->right_listbox);
      tk::call({"update", "idletasks"});
      state.ResumeTiming();
    }
    const double t0 = now();
    app->_refresh_file_list();
    tk::call({"update", "idletasks"});
    total += now() - t0;
  }
  if (app->original_files.size() != 100000) state.SkipWithError("wrong file count");
  state.counters["files"] = static_cast<double>(app->original_files.size());
  return total / static_cast<double>(state.iterations());
}

void BM_ScanWholeTree100kFirstFill(benchmark::State& state) {
  first_fill_seconds = scan_tree(state, true);
}
BENCHMARK(BM_ScanWholeTree100kFirstFill)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// 刷新 and the rescan after a confirmation: the lists are full.
void BM_ScanWholeTree100kRescan(benchmark::State& state) { rescan_seconds = scan_tree(state, false); }
BENCHMARK(BM_ScanWholeTree100kRescan)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FindSort100k(benchmark::State& state) {
  const std::string command = "find '" + tree().string() + "' -type f | sort";
  double total = 0;
  std::size_t lines = 0;
  for (auto _ : state) {
    const double t0 = now();
    FILE* p = ::popen(command.c_str(), "r");
    char buf[1 << 16];
    lines = 0;
    while (std::size_t got = std::fread(buf, 1, sizeof buf, p))
      for (std::size_t i = 0; i < got; ++i) lines += buf[i] == '\n';
    ::pclose(p);
    total += now() - t0;
  }
  if (lines != 100000) state.SkipWithError("wrong line count");
  find_seconds = total / static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(lines);
}
BENCHMARK(BM_FindSort100k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The scan without the list box: walk, extension test, sort keys, sort, rows.
void BM_ScanFilesOnly100k(benchmark::State& state) {
  const std::vector<std::string> exts(Sorvella::SUPPORTED_EXTS.begin(), Sorvella::SUPPORTED_EXTS.end());
  double total = 0;
  std::size_t files = 0;
  for (auto _ : state) {
    const double t0 = now();
    files = folder_scan::scan_files(platform::system_fs(), tree().string(), exts, true).paths.size();
    total += now() - t0;
  }
  if (files != 100000) state.SkipWithError("wrong file count");
  collect_seconds = total / static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ScanFilesOnly100k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The peak resident memory of the process so far, in MB (VmHWM).
double peak_rss() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb / 1024.0;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

// Every rule over the 100,000 listed files.
void BM_PreviewEveryRule100k(benchmark::State& state) {
  app->folder_path.set(tree().string());
  app->include_subfolders.set(true);
  app->_refresh_file_list();
  every_rule();
  for (auto _ : state) {
    app->_preview_rename();
    tk::call({"update", "idletasks"});
  }
  if (app->rename_map.size() != 100000) state.SkipWithError("preview did not run");
}
BENCHMARK(BM_PreviewEveryRule100k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The memory of the program as a user meets it, in a process of its own (the
// other benchmarks leave their own marks on this one's heap): 100,000 files
// listed and previewed with every rule, then listed and previewed again, as
// after a confirmation. Prints the peak resident memory in MB.
int memory_of(const std::string& folder) {
  app->folder_path.set(folder);
  app->include_subfolders.set(true);
  every_rule();
  for (int round = 0; round < 2; ++round) {
    app->_refresh_file_list();
    tk::call({"update", "idletasks"});
    if (app->original_files.size() != 100000) return 1;
    app->_preview_rename();
    tk::call({"update", "idletasks"});
  }
  if (app->rename_map.size() != 100000) return 1;
  std::printf("%.1f\n", peak_rss());
  return 0;
}

void BM_PeakMemory100k(benchmark::State& state) {
  const std::string command = "'" + fs::read_symlink("/proc/self/exe").string() + "' --memory-of '" +
                              tree().string() + "' </dev/null";
  for (auto _ : state) {
    FILE* p = ::popen(command.c_str(), "r");
    double mb = 0;
    if (!p || std::fscanf(p, "%lf", &mb) != 1) mb = 0;
    if (p) ::pclose(p);
    peak_rss_mb = mb;
  }
  if (peak_rss_mb <= 0) state.SkipWithError("the measuring process failed");
  state.counters["peak_rss_MB"] = peak_rss_mb;
}
BENCHMARK(BM_PeakMemory100k)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_KeyReleaseEveryRule10k(benchmark::State& state) {
  static const fs::path dir = make_flat(10000);
  app->folder_path.set(dir.string());
  app->include_subfolders.set(false);
  app->_refresh_file_list();
  every_rule();
  const std::string entry = app->insert_text_entry;
  tk::call({"update"});
  tk::call({"focus", "-force", entry});
  tk::call({"update"});
  for (auto _ : state) {
    tk::call({"event", "generate", entry, "<KeyRelease>", "-keysym", "Shift_L"});
    tk::call({"update"});
  }
  if (tk::listbox_rows(app->right_listbox).size() != 10000) state.SkipWithError("preview did not run");
  state.counters["files"] = 10000;
}
BENCHMARK(BM_KeyReleaseEveryRule10k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--memory-of") {
    tk::set_library_environment(platform::program_folder());
    app = std::make_unique<BenchSorvella>();
    tk::call({"update"});
    const int status = memory_of(argv[2]);
    std::fflush(stdout);
    std::_Exit(status);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::string dir = platform::temp_folder() + "/sorvella-bench-XXXXXX";
  if (!::mkdtemp(dir.data())) return 1;
  work = dir;
  int status = 0;
  try {
    tk::set_library_environment(platform::program_folder());
    app = std::make_unique<BenchSorvella>();
    tk::call({"update"});
    benchmark::RunSpecifiedBenchmarks();
    if (find_seconds > 0) {
      if (first_fill_seconds > 0)
        std::printf("scan into empty lists / find|sort: %.2f\n", first_fill_seconds / find_seconds);
      if (rescan_seconds > 0)
        std::printf("scan into full lists (rescan) / find|sort: %.2f\n", rescan_seconds / find_seconds);
      if (collect_seconds > 0)
        std::printf("scan without the list boxes / find|sort: %.2f\n", collect_seconds / find_seconds);
    }
    if (first_fill_seconds > 0 && rescan_seconds > 0)
      std::printf("rescan / first fill: %.2f\n", rescan_seconds / first_fill_seconds);
    if (peak_rss_mb > 0)
      std::printf("peak RSS, 100,000 files listed and previewed (a process of its own): %.1f MB\n", peak_rss_mb);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ui: %s\n", e.what());
    status = 1;
  }
  app.reset();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(work, ec);
  return status;
}
