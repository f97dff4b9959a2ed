// Two sets of runs of the file-transfer window over the stand-in core.
// 1. A folder of 100,000 files listed into a local pane: the read through the bridge and the stand-in core, the
//    strict parse, the full paths and the sort by name; beside a bare directory walk that reads each entry's
//    type, size and modification time. Prints the ratio.
//    Measured on the shared 15-core build machine under load (--benchmark_min_time=2): the walk 384-443 ms, the
//    pane 998-1318 ms, a ratio of 2.56-2.97 (target within 3).
// 2. 2,000 one-file jobs added as one send adds them (their cards inside the clock) and finishing in a row (their
//    "job_done" events on the session's stream, as the peer sends them) while both panes and the job list show a
//    folder of 2,000 files, until both panes have listed it again; beside 20 listings of that folder into one
//    pane. Each time is the UI thread's own CPU time. Prints the ratio (target within 1: the jobs cost at most
//    about 20 listings' worth of work) and the longest stall of the UI thread during the jobs (counter
//    longest_stall_ms, target under 100 ms; on a loaded machine it includes the time the thread waited for a
//    core, which longest_turn_cpu_ms leaves out).
// 3. The same for 5,000 jobs of a folder of 5,000 files, added to a job list that already holds 5,000 cards,
//    beside 20 listings of that folder.
// 4. Select All on that folder and Send into an empty folder, twice in one window, the stand-in peer copying the
//    files for real: the longest stall of the UI thread (target under 100 ms; the window must repaint within
//    250 ms throughout). Measured at loads of 55-70 on 15 cores: 77-260 ms, of which the UI thread's own CPU work
//    44-65 ms; 226 ms (129 ms of CPU work) while a send added and sent all its jobs in one turn. Line 3 adds its
//    5,000 cards in one turn, which is its longest (39-84 ms of CPU work).
//    Measured on the shared 15-core build machine at a load of 25-29: 2,000 jobs 0.43 with a longest stall of
//    59 ms, 5,000 beside 5,000 0.37 with 96 ms (77 ms of CPU work); before the list scrolled once per turn and
//    the job controller found rows without a scan, 1.01 (167 ms) and 2.98 (1.43 s).
#include <sys/stat.h>
#include <time.h>

#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "models/file_controller.h"
#include "desktop/pages/job_list_view.h"
#include "libkestrio/simulated_peer.h"
#include "models/file_model.h"
#include "qt_bench.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr int kFiles = 100000;
constexpr int kJobs = 2000;
constexpr int kBigJobs = 5000;
constexpr int kListings = 20;

// A folder of count files, filled once for the process and removed at its end.
struct Folder {
  fs::path path;
  Folder(const std::string& name, int count) {
    path = fs::temp_directory_path() / ("norvane-" + name + "-" + std::to_string(::getpid()));
    fs::create_directories(path);
    for (int i = 0; i < count; ++i) std::ofstream(path / ("file-" + std::to_string((i * 7919) % count) + ".dat")) << i;
  }
  ~Folder() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

const fs::path& folder() {
  static Folder made("file-listing", kFiles);
  return made.path;
}

const fs::path& jobsFolder() {
  static Folder made("file-jobs", kJobs);
  return made.path;
}

const fs::path& bigJobsFolder() {
  static Folder made("file-jobs-big", kBigJobs);
  return made.path;
}

// Runs the loop until done, sleeping while it has nothing to do, so that the waiting costs no CPU time.
void pumpUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// The CPU time of the calling thread.
std::chrono::duration<double> threadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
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

bool openAndWait(models::FileController& pane, const std::string& path) {
  bool done = false, shown = false;
  engine::spawn([](models::FileController& p, std::string dir, bool& ok, bool& flag) -> QCoro::Task<> {
    ok = co_await p._openDirectoryPath(dir, true);
    flag = true;
  }(pane, path, shown, done));
  pumpUntil([&] { return done; });
  return shown;
}

void BM_ListIntoAPane(benchmark::State& state) {
  const fs::path& path = folder();
  engine::Engine& window = benchWindow("file transfer");
  std::shared_ptr<models::FFI> session = models::FFI::create(window);
  models::FileController& pane = *session->fileModel->localController;
  for (auto _ : state) {
    if (!openAndWait(pane, path.string()) || pane.directory.get().entries.size() != kFiles) {
      state.SkipWithError("the listing did not arrive");
    }
  }
}
BENCHMARK(BM_ListIntoAPane)->Unit(benchmark::kMillisecond);

// A file-transfer session on the simulated peer whose panes both show a folder of count files, with its job list
// on screen.
struct JobsWindow {
  engine::Engine& window = benchWindow("file transfer");
  const fs::path& folder;
  size_t count;
  std::shared_ptr<models::FFI> session;
  std::unique_ptr<desktop::JobListView> jobList;

  JobsWindow(const fs::path& path, size_t files) : folder(path), count(files) {
    kestrio::standin::control::simulatePeer({.home = folder.string()});
    auto& core = models::platformFFI(window).ffiBind();
    for (const char* option : {"local_dir", "remote_dir"}) {
      bool set = false;
      engine::spawn([](QCoro::Task<> t, bool& flag) -> QCoro::Task<> {
        co_await std::move(t);
        flag = true;
      }(core.mainSetPeerOption("123", option, folder.string()), set));
      pumpUntil([&] { return set; });
    }
    session = models::FFI::create(window);
    session->start("123", {.isFileTransfer = true});
    pumpUntil([&] { return listed(local()) && listed(remote()); });
    jobList = std::make_unique<desktop::JobListView>(window, jobs());
    jobList->resize(300, 700);
    jobList->show();
  }
  models::FileController& local() { return *session->fileModel->localController; }
  models::FileController& remote() { return *session->fileModel->remoteController; }
  models::JobController& jobs() { return *session->fileModel->jobController; }
  bool listed(models::FileController& pane) const { return pane.directory.get().entries.size() == count; }
  bool settled() { return !local().refreshing() && !remote().refreshing(); }
};

JobsWindow& jobsWindow() {
  static JobsWindow* made = new JobsWindow(jobsFolder(), kJobs);  // kept for the process, like the window
  return *made;
}

JobsWindow& bigJobsWindow() {
  static JobsWindow* made = new JobsWindow(bigJobsFolder(), kBigJobs);
  return *made;
}

void twentyListings(benchmark::State& state, JobsWindow& w) {
  for (auto _ : state) {
    const auto start = threadTime();
    for (int i = 0; i < kListings; ++i) {
      if (!openAndWait(w.local(), w.folder.string()) || !w.listed(w.local())) state.SkipWithError("the listing did not arrive");
    }
    state.SetIterationTime((threadTime() - start).count());
  }
}

void BM_TwentyListingsOfTheJobsFolder(benchmark::State& state) { twentyListings(state, jobsWindow()); }
BENCHMARK(BM_TwentyListingsOfTheJobsFolder)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TwentyListingsOfTheBigJobsFolder(benchmark::State& state) { twentyListings(state, bigJobsWindow()); }
BENCHMARK(BM_TwentyListingsOfTheBigJobsFolder)->UseManualTime()->Unit(benchmark::kMillisecond);

// The longest time between two turns of the UI thread while it runs: by the clock, and of the thread's own CPU
// time, which the machine's load cannot stretch.
struct StallWatch {
  QElapsedTimer sinceTurn;
  qint64 stall = 0;
  double work = 0;
  std::chrono::duration<double> lastTurn = threadTime();
  QTimer turns;
  StallWatch() {
    QObject::connect(&turns, &QTimer::timeout, [this] {
      stall = std::max(stall, sinceTurn.restart());
      const auto now = threadTime();
      work = std::max(work, (now - lastTurn).count() * 1000);
      lastTurn = now;
    });
    turns.start(5);
    sinceTurn.start();
  }
};

// The window's jobs as one send makes them (every entry of its folder, the cards added in one turn) and
// their "job_done" events on the session's stream, as the peer sends them, until both panes have listed the
// folder again; the table first holds the cards given. The time is the UI thread's own CPU time.
void jobsFinishing(benchmark::State& state, JobsWindow& w, const std::vector<models::JobProgress>& before) {
  const std::string stream = w.session->sessionId.toString(QUuid::WithoutBraces).toStdString();
  double longestStall = 0, longestTurn = 0;
  for (auto _ : state) {
    w.jobs().jobTable.assign(before);
    pumpUntil([&] { return w.settled(); });
    StallWatch watch;
    const auto start = threadTime();
    std::vector<int64_t> ids;
    for (const models::EntryPtr& entry : w.local().directory.get().entries) ids.push_back(w.jobs().addTransferJob(*entry, false));
    for (int64_t id : ids) {
      const nlohmann::json done = {{"name", "job_done"}, {"id", std::to_string(id)}, {"file_num", "0"}, {"speed", "1000"}};
      kestrio::standin::control::pushSessionItem(stream, kestrio::standin::SessionEvent{done.dump()});
    }
    auto lastDone = [&] { return w.jobs().jobTable.items().back().state == models::JobState::done; };
    pumpUntil([&] { return lastDone() && w.settled(); });
    state.SetIterationTime((threadTime() - start).count());
    longestStall = std::max(longestStall, static_cast<double>(watch.stall));
    longestTurn = std::max(longestTurn, watch.work);
    const auto& list = w.jobs().jobTable.items();
    if (list.size() != before.size() + w.count) state.SkipWithError("a card is missing");
    if (!std::all_of(list.begin(), list.end(), [](const models::JobProgress& j) { return j.state == models::JobState::done; })) {
      state.SkipWithError("a job did not finish");
    }
    if (!w.listed(w.local()) || !w.listed(w.remote())) state.SkipWithError("a pane lost its listing");
  }
  state.counters["longest_stall_ms"] = longestStall;
  state.counters["longest_turn_cpu_ms"] = longestTurn;
}

void BM_TwoThousandJobsFinishing(benchmark::State& state) { jobsFinishing(state, jobsWindow(), {}); }
BENCHMARK(BM_TwoThousandJobsFinishing)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FiveThousandMoreJobsFinishing(benchmark::State& state) {
  std::vector<models::JobProgress> held;
  for (size_t i = 0; i < kBigJobs; ++i) {
    held.push_back({.state = models::JobState::done, .hasReport = true, .id = -1 - static_cast<int64_t>(i), .fileCount = 1,
                    .jobName = "/earlier/file-" + std::to_string(i)});
  }
  jobsFinishing(state, bigJobsWindow(), held);
}
BENCHMARK(BM_FiveThousandMoreJobsFinishing)->UseManualTime()->Unit(benchmark::kMillisecond);

// Select All on the folder of 5,000 files and Send, into an empty folder of the other pane, as the pane view does;
// the stand-in peer copies them for real. The window holds the cards of the run before.
void BM_SendFiveThousandFiles(benchmark::State& state) {
  JobsWindow& w = bigJobsWindow();
  const fs::path target = w.folder.string() + "-sent";
  double longestStall = 0, longestTurn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code error;
    fs::remove_all(target, error);
    fs::create_directories(target);
    if (!openAndWait(w.remote(), target.string())) state.SkipWithError("the target did not list");
    pumpUntil([&] { return w.settled(); });
    const size_t before = w.jobs().jobTable.size();
    state.ResumeTiming();
    StallWatch watch;
    const auto start = threadTime();
    w.local().selectedItems.selectAll(w.local().directory.get().entries);
    w.local().sendFiles(w.local().selectedItems, w.remote().directoryData());
    w.local().selectedItems.clear();
    auto ended = [&] {
      const auto& list = w.jobs().jobTable.items();
      return list.size() == before + w.count && list.back().state != models::JobState::inProgress &&
             std::all_of(list.begin() + static_cast<std::ptrdiff_t>(before), list.end(),
                         [](const models::JobProgress& j) { return j.state != models::JobState::inProgress; });
    };
    pumpUntil([&] { return ended() && w.settled() && w.listed(w.remote()); });
    state.SetIterationTime((threadTime() - start).count());
    longestStall = std::max(longestStall, static_cast<double>(watch.stall));
    longestTurn = std::max(longestTurn, watch.work);
  }
  std::error_code error;
  fs::remove_all(target, error);
  state.counters["longest_stall_ms"] = longestStall;
  state.counters["longest_turn_cpu_ms"] = longestTurn;
}
BENCHMARK(BM_SendFiveThousandFiles)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return runQtBenchmarks(argc, argv,
                         {{"100,000 files into a pane / bare directory walk (target within 3)", "BM_ListIntoAPane",
                           "BM_BareDirectoryWalk"},
                          {"2,000 jobs added and finishing, UI work / 20 listings of their folder (target within 1)",
                           "BM_TwoThousandJobsFinishing/manual_time", "BM_TwentyListingsOfTheJobsFolder/manual_time"},
                          {"5,000 jobs added and finishing beside 5,000 cards, UI work / 20 listings of their folder "
                           "(target within 1)",
                           "BM_FiveThousandMoreJobsFinishing/manual_time", "BM_TwentyListingsOfTheBigJobsFolder/manual_time"}});
}
