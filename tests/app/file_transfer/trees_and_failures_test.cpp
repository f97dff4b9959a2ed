// Sends at scale and over awkward trees on real files: many finished jobs, links and loops in a sent folder,
// a file that goes while its folder is sent, names not valid UTF-8, and folders that cannot be listed.
#include "file_transfer_fixture.h"

namespace file_transfer_test {
namespace {

using models::JobState;

// A name this file system allows and JSON cannot carry, and how the panes list it.
const std::string kNotUtf8 = std::string("caf") + char(0xE9) + ".txt";
// The single byte E9 is not valid UTF-8 before a ".", so the panes show U+FFFD, encoded as EF BF
// BD, in its place. The shown name therefore differs from the name on disk.
const std::string kShownNotUtf8 = "caf\xEF\xBF\xBD.txt";

// This reads what the pane has listed, not what is on disk. Being a set, it leaves the pane's sort
// order out of the comparisons.
std::set<std::string> names(models::FileController& pane) {
  std::set<std::string> found;
  for (const models::EntryPtr& e : pane.directory.get().entries) found.insert(e->name);
  return found;
}

// Sixty files make sixty jobs, and a refresh for each would read both folders sixty times. The
// test allows at most six reads per pane, yet the last one must come late enough to list every
// file.
TEST_F(FileTransferTest, ManyFinishedJobsRefreshEachPaneAFewTimesAndTheLastRefreshListsEveryFile) {
  constexpr int kCount = 60;
  std::vector<std::string> sent;
  for (int i = 0; i < kCount; ++i) {
    sent.push_back("f" + std::to_string(i));
    write_file(localDir() / sent.back(), "x");
  }
  openSession();
  refreshPane(local());
  // Opening the session and refreshing have already read the folders, so only the difference from
  // these counts belongs to the jobs.
  const size_t localReads = session_test::argsOf("session_read_local_dir_sync").size();
  const size_t remoteReads = session_test::argsOf("session_read_remote_dir").size();
  send(local(), sent);
  ASSERT_TRUE(allJobsEnded());
  // The last refresh can still be running when the last job ends; counting before it is over would
  // miss it.
  ASSERT_TRUE(test_support::pumpUntil([&] { return !local().refreshing() && !remote().refreshing(); }, 5s));
  const size_t localRefreshes = session_test::argsOf("session_read_local_dir_sync").size() - localReads;
  const size_t remoteRefreshes = session_test::argsOf("session_read_remote_dir").size() - remoteReads;
  EXPECT_GE(localRefreshes, 1u);
  EXPECT_LE(localRefreshes, 6u) << "asks within a refresh and the quiet time after it make one more";
  EXPECT_GE(remoteRefreshes, 1u);
  EXPECT_LE(remoteRefreshes, 6u);
  EXPECT_EQ(names(remote()), std::set<std::string>(sent.begin(), sent.end())) << "the last job's refresh still happens";
}

// The tree holds one link of each kind: to a file, to a folder and to itself. The file link
// arrives as a plain file, the other two are skipped, and the job ends in error so that the gap
// does not go unseen.
TEST_F(FileTransferTest, ASentFolderCopiesFileLinksAsFilesSkipsFolderLinksAndLoopsAndTheJobSaysSo) {
  const fs::path tree = localDir() / "tree";
  write_file(tree / "a.txt", "contents of a");
  write_file(tree / "sub" / "b.txt", "b");
  // The targets are relative and so resolve from the folder that holds the link: "a.txt" is
  // tree/a.txt. "loop" names itself, and following it fails with the system's error for too many
  // links.
  fs::create_symlink("a.txt", tree / "link-to-a");
  fs::create_directory_symlink("sub", tree / "link-to-sub");
  fs::create_symlink("loop", tree / "loop");
  openSession();
  refreshPane(local());
  send(local(), {"tree"});
  ASSERT_TRUE(allJobsEnded());
  EXPECT_EQ(dialogCount("overwriteQuestion"), 0) << "a link never yields an overwrite question";
  const models::JobProgress job = jobs().jobTable.at(0);
  EXPECT_EQ(job.state, JobState::error);
  // The first line gives the number skipped and the first entry; after it every skipped entry has
  // a line of its own, so the first one appears twice.
  EXPECT_EQ(job.err, "Skipped 2 entries, the first: " + (tree / "link-to-sub").string() + " (a link to a folder)\n" +
                         (tree / "link-to-sub").string() + " (a link to a folder)\n" + (tree / "loop").string() +
                         " (Too many levels of symbolic links)");
  EXPECT_EQ(paths_below(remoteDir() / "tree"), (std::set<std::string>{"a.txt", "link-to-a", "sub", "sub/b.txt"}));
  EXPECT_FALSE(fs::is_symlink(remoteDir() / "tree" / "link-to-a"));
  EXPECT_EQ(read_file(remoteDir() / "tree" / "link-to-a"), "contents of a");
}

// Only f00 exists on the other side, so the job stops at one question with the list of files
// already made. That pause is when f50 is removed; the other 99 files must still arrive.
TEST_F(FileTransferTest, AFileThatGoesWhileItsFolderIsSentFailsAloneAndTheJobsEndingInErrorRefreshThePanes) {
  constexpr int kFiles = 100;
  // Padding to two digits, as in f07, makes the order by name the same as the order by number,
  // which puts f00 first.
  auto fileName = [](int i) { return "f" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
  for (int i = 0; i < kFiles; ++i) write_file(localDir() / "tree" / fileName(i), "file " + std::to_string(i));
  write_file(remoteDir() / "tree" / fileName(0), "old");
  openSession();
  refreshPane(local());
  send(local(), {"tree"});
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialog("overwriteQuestion") != nullptr; }));
  fs::remove(localDir() / "tree" / fileName(50));  // after the walk, while the job asks about the first file
  click(dialog("overwriteQuestion"), "OK");
  ASSERT_TRUE(allJobsEnded());
  const models::JobProgress job = jobs().jobTable.at(0);
  EXPECT_EQ(job.state, JobState::error);
  const std::string vanished = (localDir() / "tree" / fileName(50)).string();
  // Only the summary line is compared. Should the text have no line break, find returns npos and
  // substr gives the whole of it.
  EXPECT_EQ(job.err.substr(0, job.err.find('\n')), "Failed 1 file, the first: " + vanished + " (No such file or directory)");
  std::set<std::string> arrived;
  for (int i = 0; i < kFiles; ++i) {
    if (i != 50) arrived.insert(fileName(i));
  }
  EXPECT_EQ(paths_below(remoteDir() / "tree"), arrived);

  // A folder the remote pane has not listed yet, whose job ends in error: the pane lists it once the job ends.
  write_file(localDir() / "links" / "kept.txt", "kept");
  // The link leads to the parent folder, so it is skipped as a folder link and the job ends in
  // error although kept.txt arrives.
  fs::create_directory_symlink("..", localDir() / "links" / "up");
  refreshPane(local());
  ASSERT_FALSE(names(remote()).count("links"));
  send(local(), {"links"});
  // The first send's failed job still holds row 0, so the new one is looked for in row 1.
  ASSERT_TRUE(waitJobs([](const auto& list) { return list.size() == 2 && list[1].state == JobState::error; }));
  EXPECT_EQ(read_file(remoteDir() / "links" / "kept.txt"), "kept");
  EXPECT_TRUE(test_support::pumpUntil([&] { return names(remote()).count("links") > 0; }, 5s))
      << "a job that ends in error refreshes the pane it changed";
  EXPECT_TRUE(test_support::pumpUntil([&] { return !local().refreshing() && !remote().refreshing(); }, 5s));
}

// One unreadable name must not cost the folder its listing. Both panes show it with the
// replacement character, and only an attempt to send it is refused.
TEST_F(FileTransferTest, AFolderHoldingANameNotValidUtf8OpensOnBothSidesAndOnlyThatNameIsRefused) {
  for (const fs::path& dir : {localDir(), remoteDir()}) {
    write_file(dir / kNotUtf8, "bytes");
    write_file(dir / "plain.txt", "plain");
  }
  openSession();
  refreshPane(local());
  refreshPane(remote());
  const std::set<std::string> listed{kShownNotUtf8, "plain.txt"};
  EXPECT_EQ(names(local()), listed);
  EXPECT_EQ(names(remote()), listed);

  // With the remote copy gone, sending plain.txt raises no overwrite question that would hold up
  // the jobs.
  fs::remove(remoteDir() / "plain.txt");
  UiLog log;
  send(local(), {kShownNotUtf8, "plain.txt"});
  ASSERT_TRUE(allJobsEnded());
  std::vector<std::string> reasons;
  for (const models::JobProgress& job : jobs().jobTable.items()) reasons.push_back(job.err);
  // The rows follow the order in which the names were sent: the refused one first, then plain.txt
  // with an empty error.
  EXPECT_EQ(reasons, (std::vector<std::string>{"The name is not valid UTF-8", ""}));
  EXPECT_EQ(jobs().jobTable.at(0).state, JobState::error);
  EXPECT_EQ(jobs().jobTable.at(1).state, JobState::done);
  EXPECT_EQ(read_file(remoteDir() / "plain.txt"), "plain");
  EXPECT_EQ(session_test::argsOf("session_send_files").size(), 1u) << "the refused name never reaches the core";
  EXPECT_TRUE(log.contains("Refused to send " + (localDir() / kShownNotUtf8).string() + ": The name is not valid UTF-8"));
}

// U+FFFD in a shown name does not prove that the name is broken, because a file may really be
// called that. Each direction sends one real name and one broken name that look alike in this
// respect, and only the broken one may fail.
TEST_F(FileTransferTest, ANameThatHoldsTheReplacementCharacterItselfIsSentFromEitherSide) {
  const std::string up = "up\xEF\xBF\xBD.txt", down = "down\xEF\xBF\xBD.txt";  // valid UTF-8 on the disk
  write_file(localDir() / up, "from local");
  write_file(localDir() / kNotUtf8, "bytes");
  write_file(remoteDir() / "in" / down, "from remote");
  write_file(remoteDir() / "in" / kNotUtf8, "bytes");
  openSession();
  // The pane and the path are parameters, not captures: a coroutine keeps its parameters in its
  // own frame, while captures live in the lambda object and are gone with it.
  session_test::run([](models::FileController& p, std::string path) -> QCoro::Task<> {
    const bool shown = co_await p.openDirectory(path);
    EXPECT_TRUE(shown);
  }(remote(), (remoteDir() / "in").string()));
  refreshPane(local());
  struct Case {
    models::FileController* from;
    std::string name;
    fs::path arrived;
    std::string contents;
  };
  for (const Case& c : {Case{&local(), up, remoteDir() / "in" / up, "from local"},
                        Case{&remote(), down, localDir() / down, "from remote"}}) {
    SCOPED_TRACE(c.from->isLocal ? "upload" : "download");
    // Rows from earlier rounds stay in the table. The upload adds rows 0 and 1; the download then
    // starts at 2 and is judged by rows 2 and 3.
    const size_t before = jobs().jobTable.size();
    send(*c.from, {c.name, kShownNotUtf8});
    ASSERT_TRUE(waitJobs([&](const auto& list) {
      return list.size() == before + 2 && std::all_of(list.begin() + static_cast<std::ptrdiff_t>(before), list.end(),
                                                      [](const models::JobProgress& j) { return j.state != JobState::inProgress; });
    }));
    EXPECT_EQ(jobs().jobTable.at(before).state, JobState::done) << jobs().jobTable.at(before).err;
    EXPECT_EQ(jobs().jobTable.at(before + 1).err, "The name is not valid UTF-8");
    EXPECT_EQ(read_file(c.arrived), c.contents);
  }
}

TEST_F(FileTransferTest, AFolderThatCannotBeListedKeepsThePaneAndTellsWhyUntilAListingComes) {
  openSession();
  const std::string missing = (root.path() / "nonexistent").string();
  for (models::FileController* pane : {&local(), &remote()}) {
    SCOPED_TRACE(pane->isLocal ? "local" : "remote");
    const std::string before = pane->directory.get().path;
    const auto started = std::chrono::steady_clock::now();
    // Starting from true, the flag passes the check below only if openDirectory really answers
    // false.
    bool opened = true;
    session_test::run([](models::FileController& p, std::string path, bool& shown) -> QCoro::Task<> {
      shown = co_await p.openDirectory(path);
    }(*pane, missing, opened));
    EXPECT_FALSE(opened);
    EXPECT_LT(std::chrono::steady_clock::now() - started, models::FileFetcher::kReadTimeout) << "the peer's answer, not a time-out";
    EXPECT_EQ(pane->directory.get().path, before) << "the pane stays";
    EXPECT_EQ(pane->listingError.get(), "Cannot open " + missing + ": No such file or directory");
    // The pane still stands in its old folder, which can be listed, so this refresh succeeds and
    // clears the error.
    refreshPane(*pane);
    EXPECT_EQ(pane->listingError.get(), "") << "a listing ends the error";
  }
}

}  // namespace
}  // namespace file_transfer_test
