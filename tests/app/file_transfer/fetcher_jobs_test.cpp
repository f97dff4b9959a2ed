// The directory fetcher's pending reads on a manual clock, and the job controller's event handling.
#include "engine/manual_clock.h"
#include "models/file_fetcher.h"
#include "models/file_model.h"
#include "models/file_records.h"
#include "models/job_controller.h"
#include "models/job_progress.h"
#include "models/job_state.h"
#include "core_answers.h"
#include "file_transfer_fixture.h"

namespace file_transfer_test {
namespace {

using kestrio::standin::Answer;
using kestrio::standin::Op;
using models::JobState;

// What a read ended with: "ok <path>" or its error text; none while it waits.
template <typename T>
void track(QCoro::Task<T> task, std::shared_ptr<std::optional<std::string>> outcome) {
  // The task and the outcome are passed as parameters, not captured: the lambda object is gone at
  // the end of this statement, while parameters live in the coroutine's own frame until it
  // finishes. Exceptions are turned into text here, so a failed read ends as a value the test can
  // compare.
  engine::spawn([](QCoro::Task<T> t, std::shared_ptr<std::optional<std::string>> out) -> QCoro::Task<> {
    try {
      T value = co_await std::move(t);
      if constexpr (std::is_same_v<T, models::FileDirectory>) {
        *out = "ok " + value.path + " " + std::to_string(value.entries.size());
      } else {
        *out = "ok";
      }
    } catch (const std::exception& error) {
      *out = error.what();
    }
  }(std::move(task), std::move(outcome)));
}

// Fixture in which a read ends only when the test says so: the core's calls return nothing useful,
// replies are handed in through `tryCompleteTask()`, and time passes only through `advance()`.
class FetcherTest : public session_test::SessionEventsTest {
 protected:
  void SetUp() override {
    SessionEventsTest::SetUp();
    // All three read calls answer null, so no listing arrives from the core and the reads stay
    // pending until a test completes them or their time runs out.
    for (Op op : {Op::session_read_remote_dir, Op::session_read_remote_empty_dirs_recursive_sync,
                  Op::session_read_dir_to_remove_recursive}) {
      control::script(op, Answer{nullptr});
    }
    ffi = newSession();
    // The lambda holds its own copy of the session id, so asking for it does not touch `ffi`.
    fetcher = std::make_unique<models::FileFetcher>(window(), [id = ffi->sessionId] { return id; });
  }
  // Goes in the reverse order of `SetUp()`: the fetcher first, then the session it reads for, then
  // the base.
  void TearDown() override {
    fetcher.reset();
    ffi.reset();
    SessionEventsTest::TearDown();
  }
  // Starts the read and waits for the core's answer to the call, not for the read itself. On
  // return the outcome is normally still empty; it is filled at once only if the read was refused.
  std::shared_ptr<std::optional<std::string>> fetch(const std::string& path) {
    auto outcome = std::make_shared<std::optional<std::string>>();
    track(fetcher->fetchDirectory(path, false, false), outcome);
    core_answers::awaitCoreAnswers(window());
    return outcome;
  }
  // Moving the clock makes timers due; the short pump then lets the event loop resume the
  // coroutines waiting on them, so outcomes can be checked right after the call.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    test_support::pumpFor(10ms);
  }
  // An empty listing in the JSON form the fetcher parses. With no entries, a read of "/a"
  // completed by it ends as "ok /a 0".
  static std::string listing(const std::string& path, int64_t id = 0) {
    return nlohmann::json{{"id", id}, {"path", path}, {"entries", nlohmann::json::array()}}.dump();
  }

  // Declared first, so it is made before the session and the fetcher and outlives both.
  engine::ManualClock clock;
  std::shared_ptr<models::FFI> ffi;
  std::unique_ptr<models::FileFetcher> fetcher;
};

// The limit is exactly 2000 ms: at 1999 the read still waits, and one more millisecond ends it.
// The duplicate fails with no time passed and must leave the first read pending.
TEST_F(FetcherTest, AReadWithoutAReplyTimesOutAndADuplicateFailsAtOnce) {
  auto first = fetch("/a");
  auto duplicate = fetch("/a");
  EXPECT_EQ(*duplicate, "Failed to registerReadTask, already have same read job");
  advance(1999ms);
  EXPECT_FALSE(first->has_value());
  advance(1ms);
  EXPECT_EQ(*first, "Failed to read dir, timeout");
  fetcher->tryCompleteTask(listing("/a"), "false");  // a late reply is dropped
  test_support::pumpFor(10ms);

  auto recursive = std::make_shared<std::optional<std::string>>();
  auto again = std::make_shared<std::optional<std::string>>();
  // Both calls use id 5 and path "/r", so the second is refused while the first waits. The read of
  // empty folders runs alongside them and has its own timeout text.
  track(fetcher->fetchDirectoryRecursiveToRemove(5, "/r", false), recursive);
  track(fetcher->fetchDirectoryRecursiveToRemove(5, "/r", false), again);
  auto empty = std::make_shared<std::optional<std::string>>();
  track(fetcher->readEmptyDirs("/e", false, false), empty);
  core_answers::awaitCoreAnswers(window());
  ASSERT_TRUE(test_support::pumpUntil([&] { return again->has_value(); }));
  EXPECT_EQ(*again, "Failed to registerRemoveTask, already have same ReadRecursive job");
  advance(2000ms);
  EXPECT_EQ(*recursive, "Failed to read dir, timeout");
  EXPECT_EQ(*empty, "Failed to read empty dirs, timeout");
}

// Times from the start: the first read begins at 0 and is answered at 500; the second begins at
// 1000, so its own limit is 3000. At 2000 the first read's timer is due, and it must not end the
// second read merely because the path is the same.
TEST_F(FetcherTest, ANewerReadOutlivesTheOlderReadsTimer) {
  auto first = fetch("/a");
  advance(500ms);
  fetcher->tryCompleteTask(listing("/a"), "false");
  ASSERT_TRUE(test_support::pumpUntil([&] { return first->has_value(); }));
  EXPECT_EQ(*first, "ok /a 0");
  advance(500ms);
  auto second = fetch("/a");
  advance(1000ms);  // the first read's timer fires here
  EXPECT_FALSE(second->has_value());
  fetcher->tryCompleteTask(listing("/a"), "false");
  ASSERT_TRUE(test_support::pumpUntil([&] { return second->has_value(); }));
  EXPECT_EQ(*second, "ok /a 0");

  auto recursive = std::make_shared<std::optional<std::string>>();
  track(fetcher->fetchDirectoryRecursiveToRemove(8, "/r", false), recursive);
  core_answers::awaitCoreAnswers(window());
  // The error finds its read by id 8 alone, and its text reaches the caller unchanged.
  fetcher->tryCompleteRecursiveTaskWithError(8, "denied");
  ASSERT_TRUE(test_support::pumpUntil([&] { return recursive->has_value(); }));
  EXPECT_EQ(*recursive, "denied");
}

// Fixture with a started file-transfer session. The tests feed events to it by name, as
// `dispatch()` passes them on, or call the controller directly, then read the job table.
class JobEventsTest : public session_test::SessionEventsTest {
 protected:
  void SetUp() override {
    SessionEventsTest::SetUp();
    ffi = startedSession({.isFileTransfer = true});
  }
  models::JobController& jobs() { return *ffi->fileModel->jobController; }
  std::shared_ptr<models::FFI> ffi;
};

TEST_F(JobEventsTest, JobIdsFallBackToTheWindowsOwnCounter) {
  UiLog log;
  const int64_t fromCore = models::JobID::of(window()).next(window());
  EXPECT_GT(models::JobID::of(window()).next(window()), fromCore) << "the core counts up";
  // A reply that does not parse as a number switches to the window's own counter. It starts at 1
  // whatever ids the core gave before, and each failed attempt writes one log line.
  control::script("main_get_common_sync", Answer{"not a number"});
  EXPECT_EQ(models::JobID::of(window()).next(window()), 1);
  EXPECT_EQ(models::JobID::of(window()).next(window()), 2);
  EXPECT_EQ(log.count("Failed to get transfer job id: "), 2);
}

TEST_F(JobEventsTest, DoneAndErrorEventsMoveTheirJobs) {
  models::Entry folder{.entryType = 0, .name = "d", .path = "/d"};
  struct Case {
    int64_t fileCount;
    std::vector<const char*> reports;
    int64_t fileNum;
    JobState state;
  };
  // File numbers count from 0, so a folder of 4 is done at number 3, while one of 5 is not. In the
  // first case the late report 2 does not lower the 3 already reached; in the last, "x" is no
  // number and leaves the 1 in place.
  for (const Case& c : {Case{5, {"3", "2"}, 3, JobState::none}, Case{4, {"3"}, 3, JobState::done},
                        Case{4, {"1", "x"}, 1, JobState::none}}) {
    const int64_t id = jobs().addDeleteDirJob(folder, false, c.fileCount);
    for (const char* n : c.reports) dispatch(*ffi, {{"name", "job_done"}, {"id", std::to_string(id)}, {"file_num", n}});
    // `getJob()` gives a position in the table, not the job. The job is copied out after the
    // events are dispatched, as a copy made earlier would not show their changes.
    const models::JobProgress job = jobs().jobTable.at(static_cast<size_t>(jobs().getJob(id)));
    EXPECT_EQ(job.fileNum, c.fileNum);
    EXPECT_EQ(job.state, c.state);
  }

  const int64_t transfer = jobs().addTransferJob({.name = "f", .path = "/f", .size = 100}, false);
  // The text "skipped" is not treated as a failure: the job becomes done and its finished size
  // jumps to the full 100, so it counts as complete.
  dispatch(*ffi, {{"name", "job_error"}, {"id", std::to_string(transfer)}, {"err", "skipped"}, {"file_num", "0"}});
  models::JobProgress skipped = jobs().jobTable.at(static_cast<size_t>(jobs().getJob(transfer)));
  EXPECT_EQ(skipped.state, JobState::done);
  EXPECT_EQ(skipped.finishedSize, 100);
  EXPECT_EQ(skipped.display(window()), tr("Skipped"));

  const int64_t cancelled = jobs().addTransferJob({.name = "g", .path = "/g"}, false);
  // The cancellation has to finish before the error event is sent, so that "boom" meets a job
  // already marked "cancel" and must not replace that mark.
  session_test::run(jobs().cancelTransferConflictBatch(cancelled));
  dispatch(*ffi, {{"name", "job_error"}, {"id", std::to_string(cancelled)}, {"err", "boom"}});
  EXPECT_EQ(jobs().jobTable.at(static_cast<size_t>(jobs().getJob(cancelled))).err, "cancel") << "a cancelled job stays";

  // The log is watched only from here on. An unknown job id and a file number that cannot be
  // parsed are both logged, and neither may throw out to the caller.
  UiLog log;
  jobs().resumeJob(9);
  EXPECT_TRUE(log.contains("jobId 9 is not exists"));
  dispatch(*ffi, {{"name", "job_progress"}, {"id", std::to_string(transfer)}, {"file_num", "one"}});
  EXPECT_TRUE(log.contains("Failed to tryUpdateJobProgress, evt: "));
}

TEST_F(JobEventsTest, OneWayHintsOneSecondApartShowOneBox) {
  // Made before the session, so the controller takes its starting time from this clock and the
  // 3-second gap can be stepped exactly.
  engine::ManualClock clock;
  auto fresh = newSession();
  models::JobController& controller = *fresh->fileModel->jobController;
  // No job with id 500 was added to this controller; the hint is shown for its error text alone.
  auto hint = [&] { controller.jobError({{"id", "500"}, {"err", "one-way-file-transfer-tip"}}); };
  hint();
  test_support::pumpFor(20ms);
  EXPECT_TRUE(entries().empty()) << "too soon after the controller was made";
  // The hint at 0 is too early, and the one at 3001 ms shows the box. The last comes at 4001 ms,
  // only 1000 ms after it, and is held back.
  clock.advance(3001ms);
  hint();
  ASSERT_TRUE(test_support::pumpUntil([&] { return shows(qtr("one-way-file-transfer-tip")); }));
  // The box is closed before the next hint, so an empty list of entries afterwards proves that no
  // new box was opened.
  press(qtr("OK"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return entries().empty(); }));
  clock.advance(1000ms);
  hint();
  test_support::pumpFor(50ms);
  EXPECT_TRUE(entries().empty()) << "a second hint within 3 s shows nothing";
}

}  // namespace
}  // namespace file_transfer_test
