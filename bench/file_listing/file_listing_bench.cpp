// A folder of 100,000 files listed into a local pane: the read through the bridge and the stand-in core, the
// strict parse, the full paths and the sort by name; beside a bare directory walk that reads each entry's
// type, size and modification time. Prints the ratio.
// Measured on the shared 15-core build machine under load (--benchmark_min_time=2): the walk 384-443 ms, the
// pane 998-1318 ms, a ratio of 2.56-2.97 (target within 3).
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "models/file_controller.h"
#include "models/file_model.h"
#include "qt_bench.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 100000;

// The folder, filled once for the process and removed at its end.
const fs::path& folder() {
  struct Folder {
    fs::path path;
    Folder() {
      path = fs::temp_directory_path() / ("norvane-file-listing-" + std::to_string(::getpid()));
      fs::create_directories(path);
      for (int i = 0; i < kFiles; ++i) {
        std::ofstream(path / ("file-" + std::to_string((i * 7919) % kFiles) + ".dat")) << i;
      }
    }
    ~Folder() {
      std::error_code error;
      fs::remove_all(path, error);
    }
  };
  static Folder made;
  return made.path;
}

void BM_BareDirectoryWalk(benchmark::State& state) {
  const fs::path& path = folder();
  for (auto _ : state) {
    int64_t total = 0;
    size_t count = 0;
    for (const fs::directory_entry& item : fs::directory_iterator(path)) {
      struct stat info {};
      ::stat(item.path().c_str(), &info);
      total += static_cast<int64_t>(info.st_size) + static_cast<int64_t>(info.st_mtime) + S_ISDIR(info.st_mode);
      ++count;
    }
    benchmark::DoNotOptimize(total);
    if (count != kFiles) state.SkipWithError("the folder is not whole");
  }
}
BENCHMARK(BM_BareDirectoryWalk)->Unit(benchmark::kMillisecond);

void BM_ListIntoAPane(benchmark::State& state) {
  const fs::path& path = folder();
  engine::Engine& window = benchWindow("file transfer");
  std::shared_ptr<models::FFI> session = models::FFI::create(window);
  models::FileController& pane = *session->fileModel->localController;
  for (auto _ : state) {
    bool done = false, shown = false;
    engine::spawn([](models::FileController& p, std::string dir, bool& ok, bool& flag) -> QCoro::Task<> {
      ok = co_await p._openDirectoryPath(dir, true);
      flag = true;
    }(pane, path.string(), shown, done));
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!shown || pane.directory.get().entries.size() != kFiles) state.SkipWithError("the listing did not arrive");
  }
}
BENCHMARK(BM_ListIntoAPane)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv,
                         {{"100,000 files into a pane / bare directory walk (target within 3)", "BM_ListIntoAPane",
                           "BM_BareDirectoryWalk"}});
}
