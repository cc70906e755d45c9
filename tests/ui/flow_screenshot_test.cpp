// Not a check: writes a picture of the main window with a listed folder and
// a preview for scripts/screenshot when SORVELLA_SHOTS_DIR names a folder;
// skipped otherwise.

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/ui/flow_support.h"

namespace {

// Turns a fixture tree of sample names into a scanned and previewed window, using the same check
// boxes a user would click, and then captures the root window into main.png with ImageMagick's
// import.
class FlowScreenshots : public flow_test::FlowTest {};

TEST_F(FlowScreenshots, MainWindowWithPreview) {
  const char* dir = std::getenv("SORVELLA_SHOTS_DIR");
  if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "SORVELLA_SHOTS_DIR not set";

  for (const char* name :
       {"周杰伦 - 晴天 [1080P] x264.mp4", "邓紫棋-光年之外 (官方MV) 国语.mkv",
        "陈奕迅 - 十年 [MV] 720p 粤语.avi", "01. Adele - Hello (Official Video) [4K].mp4",
        "Beyond - 海阔天空 [HD] 粤语.mpg", "王菲-红豆.mp4", "林俊杰 - 江南 1080P AAC.mov",
        "演唱会/张学友 - 吻别 (Live) [1080P].vob", "演唱会/孙燕姿 - 遇见 HDTV.mp4"})
    tree.file(name);
  const std::string folder = tree.path("MV");
  std::filesystem::create_directories(folder);
  // MV lies inside the folder being walked, so it is skipped. 演唱会 moves whole, with its two files.
  for (const auto& e : std::filesystem::directory_iterator(tree.root()))
    if (e.path().filename() != "MV") std::filesystem::rename(e.path(), folder / e.path().filename());

  // Setting the text scans nothing. The box below turns sub-folders on and scans, so 演唱会 is listed
  // too.
  app->folder_path.set(folder);
  invoke(app->cb_subfolders);
  for (const std::string* box : {&app->cb_clean_junk, &app->cb_remove_number, &app->cb_artist_title,
                             &app->cb_add_number})
    invoke(*box);
  ASSERT_FALSE(right().empty());

  // Ten rounds of 50 ms give the window about half a second to be drawn before the capture.
  for (int i = 0; i < 10; ++i) {
    ui_test::pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  tk::call({"exec", "import", "-window", tk::call({"winfo", "id", "."}),
            std::string(dir) + "/main.png"});
}

}  // namespace
