// The rename workflow end to end through the window (needs a display):
// a whole-tree scan of 100,000 files next to `find DIR -type f | sort` on
// the same tree, and a key release that renames 10,000 listed files with
// every rule ticked.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

// Made in main after the library environment is set, and reset there, so the window does not live
// on into static destruction.
std::unique_ptr<BenchSorvella> app;
fs::path work;
// Mean seconds per pass. Zero means that the benchmark did not run, for example because a filter
// left it out.
double scan_seconds = 0, find_seconds = 0, collect_seconds = 0;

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

void BM_ScanWholeTree100k(benchmark::State& state) {
  // Static, because the library may call this function several times while it settles the number
  // of passes; the tree is built once, outside the timed loop.
  static const fs::path tree = make_tree();
  app->folder_path.set(tree.string());
  app->include_subfolders.set(true);
  double total = 0;
  for (auto _ : state) {
    const double t0 = now();
    app->_refresh_file_list();
    // Makes Tk do its pending redraw and layout work now, so that it counts in this pass.
    tk::call({"update", "idletasks"});
    total += now() - t0;
  }
  if (app->original_files.size() != 100000) state.SkipWithError("wrong file count");
  scan_seconds = total / static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(app->original_files.size());
}
BENCHMARK(BM_ScanWholeTree100k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Needs the tree on disk: with the scan benchmark filtered out, find lists nothing and the line
// count below reports an error.
void BM_FindSort100k(benchmark::State& state) {
  static const fs::path tree = work / "tree";  // made by the scan benchmark
  const std::string command = "find '" + tree.string() + "' -type f | sort";
  double total = 0;
  std::size_t lines = 0;
  for (auto _ : state) {
    const double t0 = now();
    FILE* p = ::popen(command.c_str(), "r");
    char buf[1 << 16];
    lines = 0;
    // Reading to the end waits for all of sort's output. No path here holds a line break, so
    // newlines count files.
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
  static const fs::path tree = work / "tree";  // made by the scan benchmark
  // The tree uses these seven extensions plus .MP4, so the full count is reached only if the
  // extension test ignores case.
  const std::vector<std::string> exts(Sorvella::SUPPORTED_EXTS.begin(), Sorvella::SUPPORTED_EXTS.end());
  double total = 0;
  std::size_t files = 0;
  for (auto _ : state) {
    const double t0 = now();
    files = folder_scan::scan_files(platform::system_fs(), tree.string(), exts, true).paths.size();
    total += now() - t0;
  }
  if (files != 100000) state.SkipWithError("wrong file count");
  collect_seconds = total / static_cast<double>(state.iterations());
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_ScanFilesOnly100k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_KeyReleaseEveryRule10k(benchmark::State& state) {
  static const fs::path dir = make_flat(10000);
  app->folder_path.set(dir.string());
  app->include_subfolders.set(false);
  app->_refresh_file_list();
  for (const tk::BoolVar* v :
       {&app->rule_clean_junk, &app->rule_remove_number, &app->rule_remove_brackets,
        &app->rule_artist_title, &app->rule_title_artist, &app->rule_add_number,
        &app->rule_detect_language, &app->rule_insert_char, &app->rule_remove_text,
        &app->rule_replace_text})
    v->set(true);
  // Some names hold "(Live)", while the start value 国漫 occurs in none.
  app->replace_from.set("Live");
  const std::string entry = app->insert_text_entry;
  tk::call({"update"});
  // Tk delivers key events to the window with the focus, so the entry must hold it before the
  // first one is generated.
  tk::call({"focus", "-force", entry});
  tk::call({"update"});
  for (auto _ : state) {
    // Shift inserts no character, so the entry's text, and with it the work, stays the same on
    // each pass.
    tk::call({"event", "generate", entry, "<KeyRelease>", "-keysym", "Shift_L"});
    tk::call({"update"});
  }
  // The refresh above emptied the right list, so a full one shows that a preview has run.
  if (tk::listbox_rows(app->right_listbox).size() != 10000) state.SkipWithError("preview did not run");
  state.counters["files"] = 10000;
}
BENCHMARK(BM_KeyReleaseEveryRule10k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // mkdtemp overwrites the six X in place, so dir must be a writable string.
  std::string dir = platform::temp_folder() + "/sorvella-bench-XXXXXX";
  if (!::mkdtemp(dir.data())) return 1;
  work = dir;
  int status = 0;
  try {
    tk::set_library_environment(platform::program_folder());
    app = std::make_unique<BenchSorvella>();
    // Draws the window first, so its first display is not charged to a benchmark.
    tk::call({"update"});
    benchmark::RunSpecifiedBenchmarks();
    // Guards the division, and prints no ratio when either side did not run.
    if (scan_seconds > 0 && find_seconds > 0)
      std::printf("scan with the list boxes / find|sort: %.2f\n", scan_seconds / find_seconds);
    if (collect_seconds > 0 && find_seconds > 0)
      std::printf("scan without the list boxes / find|sort: %.2f\n", collect_seconds / find_seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_ui: %s\n", e.what());
    status = 1;
  }
  app.reset();
  benchmark::Shutdown();
  std::error_code ec;
  // With an error code, a failed removal neither throws nor changes the exit status.
  fs::remove_all(work, ec);
  return status;
}
