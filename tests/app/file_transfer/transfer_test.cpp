// Sending between the panes over the simulated peer: what reaches the core, what lands on disk, resumed jobs
// and names the peer lists that would leave the chosen folder.
#include "file_transfer_fixture.h"

namespace file_transfer_test {
namespace {

using models::JobState;

// One small file is followed all the way: the call that reaches the core, the line in the log and
// the bytes on disk.
TEST_F(FileTransferTest, OneFileSentTellsTheCoreItsJobAndLogsItsPaths) {
  write_file(localDir() / "a.txt", "hello");
  openSession();
  refreshPane(local());
  UiLog log;
  send(local(), {"a.txt"});
  // Sending goes on in the event loop, so the call is waited for rather than expected as soon as
  // send returns.
  ASSERT_TRUE(test_support::pumpUntil([] { return !session_test::argsOf("session_send_files").empty(); }));
  const nlohmann::json args = session_test::argsOf("session_send_files").back();
  const std::string from = (localDir() / "a.txt").string(), to = (remoteDir() / "a.txt").string();
  // The whole argument list is compared by position, so a changed order or an added argument fails
  // here too. The job id is read from the table because the table's row and the core's job must
  // carry the same one.
  EXPECT_EQ(args, (nlohmann::json{session_test::uuidText(session_->sessionId), jobs().jobTable.at(0).id, from, to, 0,
                                  false, false, false}));
  EXPECT_TRUE(log.contains("path: " + from + ", toPath: " + remoteDir().string() + ", to: " + to));
  ASSERT_TRUE(allJobsEnded());
  EXPECT_EQ(read_file(remoteDir() / "a.txt"), "hello");
}

TEST_F(FileTransferTest, ATreeArrivesByteForByteWithItsEmptyFolders) {
  // The size is 2 MiB and 5 bytes, so the last piece is a short one. The pattern repeats only
  // every 251 bytes (i = 0, 1, 9 give 0, 31, 28), which makes a lost, repeated or swapped block of
  // a power-of-two size show up in the comparison.
  std::string big(2 * 1024 * 1024 + 5, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  write_file(localDir() / "tree" / "big.bin", big);
  write_file(localDir() / "tree" / "sub" / "small.txt", "small");
  fs::create_directories(localDir() / "tree" / "empty" / "deeper");
  write_file(localDir() / "single.txt", "one");
  openSession();
  refreshPane(local());
  std::vector<JobState> states;
  // Both jobs report into one list, and a state is added only when it differs from the last one
  // added, so repeated progress updates leave no trace. The subscription is held in a variable
  // because the states are collected for as long as it lives.
  engine::Subscription watching = jobs().jobTable.listen([&] {
    for (const models::JobProgress& job : jobs().jobTable.items()) {
      if (states.empty() || states.back() != job.state) states.push_back(job.state);
    }
  });
  send(local(), {"tree", "single.txt"});
  ASSERT_TRUE(allJobsEnded());
  EXPECT_EQ(states.front(), JobState::inProgress);
  EXPECT_EQ(states.back(), JobState::done);
  for (const models::JobProgress& job : jobs().jobTable.items()) {
    EXPECT_EQ(job.state, JobState::done) << job.jobName << " " << job.err;
    EXPECT_GT(job.speed, 0.0) << job.jobName;
  }
  EXPECT_EQ(read_file(remoteDir() / "tree" / "big.bin"), big);
  EXPECT_EQ(read_file(remoteDir() / "tree" / "sub" / "small.txt"), "small");
  EXPECT_EQ(read_file(remoteDir() / "single.txt"), "one");
  // The folders are polled for, since the end of the jobs does not by itself say that the empty
  // folders have been made.
  EXPECT_TRUE(test_support::pumpUntil([&] { return fs::is_directory(remoteDir() / "tree" / "empty" / "deeper"); }))
      << "the empty folders are made on the other side";
  EXPECT_FALSE(jobs().hasTransferConflictJob(jobs().jobTable.at(0).id)) << "an ended job leaves its batch";
}

// The peer reports 1.3.2, and the test expects that no request for its empty folders is made at
// all. The file still arrives; only "tree/empty" stays behind.
TEST_F(FileTransferTest, AnOlderPeersRemotePaneMakesNoEmptyFolders) {
  fs::create_directories(remoteDir() / "tree" / "empty");
  write_file(remoteDir() / "tree" / "f.txt", "f");
  openSession({.version = "1.3.2"});
  send(remote(), {"tree"});
  ASSERT_TRUE(allJobsEnded());
  EXPECT_EQ(read_file(localDir() / "tree" / "f.txt"), "f");
  // A request that came late would show within this wait, before the two checks for absence.
  test_support::pumpFor(100ms);
  EXPECT_TRUE(session_test::argsOf("session_read_remote_empty_dirs_recursive_sync").empty());
  EXPECT_FALSE(fs::exists(localDir() / "tree" / "empty"));
}

TEST_F(FileTransferTest, AFailedOrCancelledFileLeavesTheOldTargetAndNoTemporaryFile) {
  const std::string big(4 * 1024 * 1024, 'n');
  write_file(localDir() / "f.bin", big);
  write_file(remoteDir() / "f.bin", "old");
  openSession();
  refreshPane(local());
  // The copy breaks off after 1 MiB of 4 MiB, when part of the new contents has already been
  // handled. The old target must still read "old", and no second name may lie beside it.
  control::failPeerFilesAfter(1024 * 1024);
  send(local(), {"f.bin"});
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialog("overwriteQuestion") != nullptr; }));
  click(dialog("overwriteQuestion"), "OK");
  ASSERT_TRUE(waitJobs([](const auto& list) { return list.size() == 1 && list[0].state == JobState::error; }));
  EXPECT_EQ(read_file(remoteDir() / "f.bin"), "old");
  EXPECT_EQ(paths_below(remoteDir()), (std::set<std::string>{"f.bin"}));

  // Lifting the limit leaves the cancel as the only thing that can stop the second send.
  control::failPeerFilesAfter(std::nullopt);
  send(local(), {"f.bin"});
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialog("overwriteQuestion") != nullptr; }));
  // The failed job keeps row 0, so the second send is row 1. It is cancelled while its overwrite
  // question is still unanswered.
  const int64_t id = jobs().jobTable.at(1).id;
  session_test::run(jobs().cancelJob(id));
  test_support::pumpFor(200ms);
  EXPECT_EQ(read_file(remoteDir() / "f.bin"), "old");
  EXPECT_EQ(paths_below(remoteDir()), (std::set<std::string>{"f.bin"}));
}

// A job reloaded from an earlier session has to wait for the user: it appears paused, and no
// resume call goes out until resumeJob is called.
TEST_F(FileTransferTest, AReloadedJobWaitsPausedAndResumesAtItsFile) {
  for (int i = 0; i < 5; ++i) write_file(remoteDir() / "five" / ("f" + std::to_string(i)), "file " + std::to_string(i));
  openSession();
  // The file number counts from 0, so 2 means that f0 and f1 are done and f2, f3 and f4 are left.
  // The job travels as JSON text inside the event, hence the dump below.
  const nlohmann::json value = {{"remote", (remoteDir() / "five").string()}, {"to", (localDir() / "five").string()},
                                {"show_hidden", false}, {"file_num", 2}, {"is_remote", true}};
  dispatch(*session_, {{"name", "load_last_job"}, {"value", value.dump()}});
  ASSERT_TRUE(test_support::pumpUntil([&] { return !session_test::argsOf("session_add_job").empty(); }));
  ASSERT_EQ(jobs().jobTable.size(), 1u);
  // This is a copy, so its id and state stay as they were while the resumed job changes the table.
  const models::JobProgress row = jobs().jobTable.at(0);
  EXPECT_EQ(row.state, JobState::paused);
  EXPECT_EQ(row.fileNum, 2);
  EXPECT_TRUE(session_test::argsOf("session_resume_job").empty());

  jobs().resumeJob(row.id);
  ASSERT_TRUE(allJobsEnded());
  EXPECT_EQ(paths_below(localDir() / "five"), (std::set<std::string>{"f2", "f3", "f4"}));
  EXPECT_EQ(read_file(localDir() / "five" / "f3"), "file 3");
}

TEST_F(FileTransferTest, NamesThatWouldLeaveTheChosenFolderAreNeverWritten) {
  write_file(remoteDir() / "folder" / "kept.txt", "kept");
  write_file(root.path() / "evil", "evil");  // what "../evil" and an absolute name point at
  write_file(root.path() / "b", "b");
  const std::vector<std::string> names = {"../evil", (root.path() / "evil").string(), "a/../../b", ".."};
  // The simulated peer is made to list these names as if they were entries of its folder. Joined
  // to a folder directly below the root, "a/../../b" climbs out of it and ends at "b" in the root.
  control::peerListsNames(names);
  openSession();
  refreshPane(remote());
  // Everything below the root is noted before the send and again after it, so a file written
  // outside the chosen folder shows up wherever it lands.
  const std::set<std::string> before = paths_below(root.path());
  UiLog log;
  send(remote(), {"../evil", (root.path() / "evil").string(), "a/../../b", "..", "folder"});
  ASSERT_TRUE(allJobsEnded());
  ASSERT_EQ(jobs().jobTable.size(), 1u) << "only the folder becomes a job";
  // Each of the four names is refused with its own log line, and none gets a row in the job table.
  EXPECT_EQ(log.count("not a plain name"), 4);
  test_support::pumpFor(100ms);
  std::set<std::string> added;
  for (const std::string& path : paths_below(root.path())) {
    if (!before.count(path)) added.insert(path);
  }
  EXPECT_EQ(added, (std::set<std::string>{"local/folder", "local/folder/kept.txt"}));
}

}  // namespace
}  // namespace file_transfer_test
