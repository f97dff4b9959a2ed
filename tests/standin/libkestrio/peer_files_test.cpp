// The stand-in peer's files: listings of this machine's disk, the copy engine's temporary siblings, its checked
// writes, the modes it gives, its guard on the names a peer lists in a folder job, links, unreadable entries,
// files that fail inside a folder, long names and names not valid UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bridge_test_support.h"
#include "generated_bridge/bridge_error.h"
#include "libkestrio/peer_files.h"
#include "libkestrio/peer_listing.h"
#include "libkestrio/simulated_peer.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace bridge_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using kestrio::standin::FileFailure;
using kestrio::standin::PeerSettings;

using norvane_test::paths_below;
using norvane_test::read_file;
using norvane_test::write_file;

// A file-transfer session on the simulated peer, with its event stream read.
struct FileSession {
  // The session must be added before it can be started, so the reader is put in place here in the
  // body and not in an initialiser. The peer gets its settings first, which means they already
  // hold when the session starts. The id has its value before the body runs and ties the add and
  // start calls together.
  explicit FileSession(Window& window, PeerSettings settings = {}) : window(window) {
    control::simulatePeer(settings);
    window.impl->sessionAddSync(id, "123456789", true, false, false, false, false, "", false, "", false, std::nullopt);
    reader.emplace(window.impl->sessionStart(id, "123456789"));
    reader->items(2);
  }
  // The control functions take no session, so a failure or a listed name that a test sets would
  // otherwise reach the next test. Doing this in the destructor covers a test that an ASSERT ends
  // early.
  ~FileSession() { control::reset(); }

  // The events so far, by name.
  std::vector<json> events(const std::string& name) {
    // Each call goes through the whole stream again from its start, so the result is cumulative
    // and in order of arrival. Items of another kind than Event are passed over, and an event
    // without a name counts as one named "".
    std::vector<json> found;
    for (const bridge::EventToUI& item : reader->items(0)) {
      if (const auto* event = item.as<bridge::EventToUI::Event>()) {
        json parsed = json::parse(event->field0);
        if (parsed.value("name", "") == name) found.push_back(parsed);
      }
    }
    return found;
  }
  // The count is a total since the session began, not a number of new events: waitFor("job_error",
  // 2) returns the second error even if the first was read long ago. A test that runs several jobs
  // therefore has to keep count. A timeout records a failure, lets the test go on and returns a
  // null value.
  json waitFor(const std::string& name, size_t count = 1) {
    EXPECT_TRUE(runUntil([&] { return events(name).size() >= count; }, 5s)) << "no " << name;
    std::vector<json> found = events(name);
    return found.size() >= count ? found[count - 1] : json();
  }

  Window& window;
  QUuid id = QUuid::createUuid();
  // Empty until the constructor has added the session, since the stream comes from starting it.
  std::optional<StreamReader<bridge::EventToUI>> reader;
};

TEST(StandInPeerFiles, ListingsShowFoldersAndFilesWithTheirSizesAndHideDotNamesUnlessAsked) {
  Window window;
  norvane_test::TempDir dir;
  fs::create_directories(dir.path() / "folder");
  write_file(dir.path() / "notes.txt", "12345");
  write_file(dir.path() / ".hidden", "x");
  FileSession session(window, {.home = dir.path().string()});
  auto& impl = *window.impl;

  struct Case {
    bool showHidden;
    std::set<std::string> names;
  };
  // The sets are compared whole, so an extra name fails as well as a missing one.
  for (const Case& c : {Case{false, {"folder", "notes.txt"}}, Case{true, {"folder", "notes.txt", ".hidden"}}}) {
    SCOPED_TRACE(c.showHidden);
    const json listing = json::parse(await(impl.sessionReadLocalDirSync(session.id, dir.path().string(), c.showHidden)));
    EXPECT_EQ(listing["path"], dir.path().string());
    EXPECT_EQ(listing["id"], 0);
    std::set<std::string> names;
    for (const json& entry : listing["entries"]) {
      names.insert(entry["name"]);
      // The numbers tell the kinds apart: 0 for a folder, 4 for a plain file.
      if (entry["name"] == "folder") EXPECT_EQ(entry["entry_type"], 0);
      if (entry["name"] == "notes.txt") {
        EXPECT_EQ(entry["entry_type"], 4);
        EXPECT_EQ(entry["size"], 5);
        EXPECT_GT(entry["modified_time"].get<int64_t>(), 0);
      }
    }
    EXPECT_EQ(names, c.names);
  }

  // Given after the two local listings, whose name sets are compared exactly. The test looks for
  // the name at the end of the entries, after what is really on the disk.
  control::peerListsNames({"../evil"});
  await(impl.sessionReadRemoteDir(session.id, "", false));
  const json remote = session.waitFor("file_dir");
  // The event carries its flags as text, so this is the string "false", and its value is JSON
  // inside a JSON string that needs a second parse.
  EXPECT_EQ(remote["is_local"], "false");
  const json home = json::parse(remote["value"].get<std::string>());
  EXPECT_EQ(home["path"], dir.path().string()) << "the empty path lists the peer's home under its own path";
  EXPECT_EQ(home["entries"].back()["name"], "../evil") << "a listed name the test gave";

  // Of the three nested folders only the innermost is expected: "folder" holds "empty" and "empty"
  // holds "deeper", so neither of them is empty itself.
  fs::create_directories(dir.path() / "folder" / "empty" / "deeper");
  const json empty = json::parse(await(impl.sessionReadLocalEmptyDirsRecursiveSync(session.id, dir.path().string(), false)));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0]["path"], (dir.path() / "folder" / "empty" / "deeper").string());

  EXPECT_LT(std::stoll(impl.mainGetCommonSync("transfer-job-id")), std::stoll(impl.mainGetCommonSync("transfer-job-id")));
}

TEST(StandInPeerFiles, ACopyReportsProgressAndLandsWholeOrLeavesTheOldTargetAndNoPartialFile) {
  Window window;
  norvane_test::TempDir dir;
  // 3145745 bytes, an odd number, so blocks of any even size leave a short last block and a copy
  // that handles just full blocks would lose the tail.
  const std::string big(3 * 1024 * 1024 + 17, 'b');
  write_file(dir.path() / "src" / "big.bin", big);
  FileSession session(window);
  auto& impl = *window.impl;

  // The folder "dst" does not exist yet, so the job has to make it. The 5 is the job's id, which
  // comes back in the events as the string "5".
  await(impl.sessionSendFiles(session.id, 5, (dir.path() / "src" / "big.bin").string(),
                              (dir.path() / "dst" / "big.bin").string(), 0, false, false, false));
  const json done = session.waitFor("job_done");
  EXPECT_EQ(done["id"], "5");
  EXPECT_EQ(read_file(dir.path() / "dst" / "big.bin"), big);
  // The job is over by now, but events() still returns the progress seen on the way.
  EXPECT_GE(session.events("job_progress").size(), 3u) << "progress several times during a file of a few MB";
  const json folder = json::parse(session.events("update_folder_files").at(0)["info"].get<std::string>());
  EXPECT_EQ(folder["num_entries"], 1);

  write_file(dir.path() / "dst" / "old.bin", "old contents");
  // The limit falls about a third of the way into the file, so the job fails after it has written
  // data and not at its start.
  control::failPeerFilesAfter(1024 * 1024);
  await(impl.sessionSendFiles(session.id, 6, (dir.path() / "src" / "big.bin").string(),
                              (dir.path() / "dst" / "old.bin").string(), 0, false, false, false));
  // An existing target makes the job stop and ask before it replaces anything. Despite its name,
  // read_path holds the target's path.
  const json question = session.waitFor("override_file_confirm");
  EXPECT_EQ(question["read_path"], (dir.path() / "dst" / "old.bin").string());
  EXPECT_EQ(question["is_identical"], "false");
  EXPECT_EQ(question["is_upload"], "true");
  // The first true is the answer: the job may overwrite. Job 7 below gets false in that place and
  // ends as skipped.
  await(impl.sessionSetConfirmOverrideFile(session.id, 6, 0, true, false, true));
  const json failed = session.waitFor("job_error");
  EXPECT_EQ(failed["id"], "6");
  // The user had agreed to the overwrite, so the old contents survive because the new data goes
  // elsewhere until it is complete.
  EXPECT_EQ(read_file(dir.path() / "dst" / "old.bin"), "old contents");
  EXPECT_EQ(paths_below(dir.path() / "dst"), (std::set<std::string>{"big.bin", "old.bin"})) << "no temporary file is left";

  // Lifts the limit, so that the last job's end depends on the answer alone.
  control::failPeerFilesAfter(std::nullopt);
  await(impl.sessionSendFiles(session.id, 7, (dir.path() / "src" / "big.bin").string(),
                              (dir.path() / "dst" / "big.bin").string(), 0, false, false, false));
  // The second question, as the one from job 6 still counts. Job 5 put the same bytes at this
  // target, hence "true" this time.
  const json same = session.waitFor("override_file_confirm", 2);
  EXPECT_EQ(same["is_identical"], "true");
  await(impl.sessionSetConfirmOverrideFile(session.id, 7, 0, false, false, true));
  // A single file that is skipped ends its job with job_error and not with job_done.
  EXPECT_EQ(session.waitFor("job_error", 2)["err"], "skipped") << "a skipped single file";
}

TEST(StandInPeerFiles, AFolderJobKeepsEveryListedNameInsideItsTarget) {
  Window window;
  norvane_test::TempDir dir;
  // Files a careless engine would copy to places outside the target.
  write_file(dir.path() / "remote" / "evil", "evil");
  write_file(dir.path() / "remote" / "b", "b");
  write_file(dir.path() / "remote" / "folder" / "a" / "keep.txt", "keep");
  fs::create_directories(dir.path() / "chosen");
  FileSession session(window);
  // Four ways out of the target: a step to the parent, an absolute path, a climb through a folder
  // that exists, and the bare parent. The third one, taken from remote/folder, goes a, back to
  // folder, up to remote and then to b, which is a real file, so following it would succeed.
  control::peerListsNames({"../evil", (dir.path() / "remote" / "evil").string(), "a/../../b", ".."});
  // The snapshot covers the whole temporary folder and not just the target, so a file that lands
  // beside the target or beside the source shows up as added.
  const std::set<std::string> before = paths_below(dir.path());

  await(window.impl->sessionSendFiles(session.id, 9, (dir.path() / "remote" / "folder").string(),
                                      (dir.path() / "chosen" / "folder").string(), 0, false, true, true));
  // The names that are refused do not turn the job into a failed one.
  session.waitFor("job_done");
  std::set<std::string> added;
  for (const std::string& path : paths_below(dir.path())) {
    if (!before.count(path)) added.insert(path);
  }
  EXPECT_EQ(added, (std::set<std::string>{"chosen/folder", "chosen/folder/a", "chosen/folder/a/keep.txt"}));
}

TEST(StandInPeerFiles, RemovingEmptyDirectoriesLeavesEveryFolderThatHoldsAFile) {
  Window window;
  norvane_test::TempDir dir;
  fs::create_directories(dir.path() / "top" / "empty" / "deeper");
  write_file(dir.path() / "top" / "kept" / "file.txt", "x");
  FileSession session(window);
  await(window.impl->sessionRemoveAllEmptyDirs(session.id, 3, (dir.path() / "top").string(), true));
  // The call's completion does not mean that the folders are gone, so the test polls. "empty" can
  // go only after "deeper" has, and once it is missing both are.
  EXPECT_TRUE(runUntil([&] { return !fs::exists(dir.path() / "top" / "empty"); }, 5s));
  EXPECT_EQ(paths_below(dir.path()), (std::set<std::string>{"top", "top/kept", "top/kept/file.txt"}));
}

// A name this file system allows and JSON cannot carry.
const std::string kNotUtf8 = std::string("caf") + char(0xE9) + ".txt";
// In UTF-8 the byte 0xE9 opens a three-byte sequence, and the "." after it cannot continue one.
// One bad byte thus becomes one replacement character and the rest of the name stays.
const std::string kShownNotUtf8 = "caf\xEF\xBF\xBD.txt";  // as listed: U+FFFD for the bad byte

TEST(StandInPeerFiles, ANameNotValidUtf8IsListedWithAReplacementCharacterAndTheFolderStillLists) {
  Window window;
  norvane_test::TempDir dir;
  write_file(dir.path() / kNotUtf8, "bytes");
  write_file(dir.path() / "plain.txt", "plain");
  FileSession session(window, {.home = dir.path().string()});
  auto names = [](const json& listing) {
    std::set<std::string> found;
    for (const json& entry : listing["entries"]) found.insert(entry["name"]);
    return found;
  };
  // Both sides must show the same names, though the local listing is the call's result and the
  // remote one arrives as an event.
  const std::set<std::string> expected{kShownNotUtf8, "plain.txt"};
  EXPECT_EQ(names(json::parse(await(window.impl->sessionReadLocalDirSync(session.id, dir.path().string(), false)))),
            expected);
  await(window.impl->sessionReadRemoteDir(session.id, dir.path().string(), false));
  EXPECT_EQ(names(json::parse(session.waitFor("file_dir")["value"].get<std::string>())), expected);
}

TEST(StandInPeerFiles, AFolderThatCannotBeListedAnswersWithItsReasonOnEitherSide) {
  Window window;
  norvane_test::TempDir dir;
  FileSession session(window);
  const std::string missing = (dir.path() / "nonexistent").string();
  // The local side reports the failure by throwing from the call. The remote call below completes
  // normally, and its failure comes as a file_dir_error event with the same text.
  try {
    await(window.impl->sessionReadLocalDirSync(session.id, missing, false));
    ADD_FAILURE() << "a missing folder lists";
  } catch (const bridge::BridgeError& error) {
    EXPECT_EQ(error.message(), "No such file or directory");
  }
  await(window.impl->sessionReadRemoteDir(session.id, missing, false));
  const json failed = session.waitFor("file_dir_error");
  EXPECT_EQ(failed["path"], missing);
  EXPECT_EQ(failed["err"], "No such file or directory");
  EXPECT_EQ(failed["is_local"], "false");
  // The error takes the place of a listing: no empty one is sent beside it.
  EXPECT_TRUE(session.events("file_dir").empty());
}

TEST(StandInPeerFiles, AFolderJobCopiesLinksToFilesUnderTheirOwnNamesAndEndsNamingWhatItSkipped) {
  Window window;
  norvane_test::TempDir dir;
  const fs::path src = dir.path() / "src";
  write_file(src / "a.txt", "contents of a");
  write_file(src / "sub" / "b.txt", "b");
  write_file(src / kNotUtf8, "not sent");
  // Link targets are relative to the folder that holds the link, so these two point at a.txt and
  // sub within src.
  fs::create_symlink("a.txt", src / "link-to-a");
  fs::create_directory_symlink("sub", src / "link-to-sub");
  // This link names itself, so resolving it never ends and the system gives up with the error
  // expected below.
  fs::create_symlink("loop", src / "loop");
  FileSession session(window);

  await(window.impl->sessionSendFiles(session.id, 4, src.string(), (dir.path() / "dst").string(), 0, false, false, true));
  const json failed = session.waitFor("job_error");
  // The first line gives the count and the first entry, then each entry has a line of its own, so
  // the first one appears twice. The file that could not be sent stands before the two links,
  // which follow in name order.
  EXPECT_EQ(failed["err"], "Skipped 3 entries, the first: " + (src / kShownNotUtf8).string() + " (the name is not valid UTF-8)\n" +
                               (src / kShownNotUtf8).string() + " (the name is not valid UTF-8)\n" +
                               (src / "link-to-sub").string() + " (a link to a folder)\n" + (src / "loop").string() +
                               " (Too many levels of symbolic links)");
  EXPECT_TRUE(session.events("override_file_confirm").empty()) << "a link is not its target's second copy";
  EXPECT_EQ(paths_below(dir.path() / "dst"), (std::set<std::string>{"a.txt", "link-to-a", "sub", "sub/b.txt"}));
  // The job sends what the link leads to, so the arrived entry is a plain file with the contents
  // of a.txt.
  EXPECT_FALSE(fs::is_symlink(dir.path() / "dst" / "link-to-a"));
  EXPECT_EQ(read_file(dir.path() / "dst" / "link-to-a"), "contents of a");
  const json folder = json::parse(session.events("update_folder_files").at(0)["info"].get<std::string>());
  // Three files are to be sent: a.txt, link-to-a and sub/b.txt. Neither the folder "sub" nor the
  // three skipped entries count.
  EXPECT_EQ(folder["num_entries"], 3);
}

// The walk as a user who may not read some of the folder: run in a child that drops to nobody, since root
// reads everything.
std::string walkAsNobody(const fs::path& root) {
  // The child cannot return a string to its parent, so the walk's result travels as text through
  // this pipe.
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  // Output still buffered is written out first, or the child would start with its own copy of it.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string out;
    // The group has to go first: once the user id is given up, the process may no longer change
    // its group. If either call is refused, the text below reaches the caller, and its comparison
    // fails with the reason in view.
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      out = "cannot drop privileges";
    } else {
      const kestrio::standin::FolderWalk found = kestrio::standin::walkFolder(root, false);
      for (const auto& file : found.files) out += "file " + file.name + "\n";
      for (const auto& skipped : found.skipped) out += "skipped " + skipped.path + ": " + skipped.reason + "\n";
    }
    (void)!::write(pipe[1], out.data(), out.size());
    // Leaves at once, without the exit handlers and buffers that the child inherited from the test
    // runner.
    _exit(0);
  }
  ::close(pipe[1]);
  std::string out;
  char buffer[512];
  // The read returns 0 only when no write end is open any more, which is why the parent closes its
  // own before this loop.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  // Waiting comes after the reading. The other way round, a child with more text than the pipe
  // holds would block in its write while the parent waits for it to end.
  waitpid(child, &status, 0);
  return out;
}

TEST(StandInPeerFiles, AWalkSkipsTheFoldersAndFilesItCannotReadAndKeepsTheRest) {
  norvane_test::TempDir dir;
  const fs::path root = dir.path() / "tree";
  write_file(root / "open" / "kept.txt", "kept");
  write_file(root / "locked" / "hidden.txt", "x");
  write_file(root / "secret.txt", "x");
  // The other user has to pass through this folder to reach the tree. Without these bits the walk
  // would fail at its root and show nothing about the entries inside.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root / "locked", fs::perms::none);
  fs::permissions(root / "secret.txt", fs::perms::none);
  // The locked folder is named itself, and hidden.txt is not mentioned, since nobody can see that
  // it is there.
  EXPECT_EQ(walkAsNobody(root), "file open/kept.txt\n"
                                "skipped " + (root / "locked").string() + ": Permission denied\n"
                                "skipped " + (root / "secret.txt").string() + ": Permission denied\n");
  // Without its permissions the folder could not be emptied by an ordinary user, so they come back
  // before the temporary folder goes out of scope.
  fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST(StandInPeerFiles, JobsBeyondTheWorkerPoolWaitTheirTurnInOrder) {
  Window window;
  norvane_test::TempDir dir;
  FileSession session(window);
  // Two more than the four jobs that run at once.
  constexpr int kJobs = 6;
  for (int i = 1; i <= kJobs; ++i) {
    const fs::path target = dir.path() / ("t" + std::to_string(i));
    // The old target is what holds a worker: its job stops at the overwrite question and stays
    // there until it is answered.
    write_file(target, "old");
    write_file(dir.path() / ("s" + std::to_string(i)), "new");
    await(window.impl->sessionSendFiles(session.id, i, (dir.path() / ("s" + std::to_string(i))).string(),
                                        target.string(), 0, false, false, false));
  }
  session.waitFor("override_file_confirm", 4);
  // The condition is never true, so this is a pause that keeps the event loop running. A fifth
  // question sent too early would arrive within it and fail the comparison below.
  runUntil([] { return false; }, 200ms);
  std::set<std::string> asking;
  for (const json& question : session.events("override_file_confirm")) asking.insert(question["id"]);
  EXPECT_EQ(asking, (std::set<std::string>{"1", "2", "3", "4"})) << "the first four jobs run; the others wait";
  await(window.impl->sessionSetConfirmOverrideFile(session.id, 1, 0, true, false, true));
  // Job 1 was the only one answered, so the fifth question can come only from the worker it freed,
  // and it has to be from job 5 and not job 6.
  EXPECT_EQ(session.waitFor("override_file_confirm", 5)["id"], "5") << "an ended job lets the next one start";
  // The answers go out in order of id, so those that free a worker for job 6 are sent before the
  // answer to job 6 itself.
  for (int i = 2; i <= kJobs; ++i) await(window.impl->sessionSetConfirmOverrideFile(session.id, i, 0, true, false, true));
  session.waitFor("job_done", kJobs);
  for (int i = 1; i <= kJobs; ++i) EXPECT_EQ(read_file(dir.path() / ("t" + std::to_string(i))), "new") << i;
}

TEST(StandInPeerFiles, AWriteOrCloseThatFailsLeavesTheOldTargetAndNoTemporaryAndSaysWhy) {
  Window window;
  norvane_test::TempDir dir;
  const std::string contents(500, 'n');
  write_file(dir.path() / "src" / "f.bin", contents);
  FileSession session(window);
  struct Case {
    const char* name;
    FileFailure failure;
    bool overwrite;
  };
  // Two points of failure, each with and without an old target. The last case uses another error
  // code, so a fixed "disk full" text would not pass.
  const Case cases[] = {
      {"the last write, over a target", {.at = FileFailure::At::lastWrite, .error = ENOSPC}, true},
      {"the last write, a new file", {.at = FileFailure::At::lastWrite, .error = ENOSPC}, false},
      {"the close, over a target", {.at = FileFailure::At::close, .error = ENOSPC}, true},
      {"the close, a new file", {.at = FileFailure::At::close, .error = EDQUOT}, false},
  };
  int64_t id = 20;
  // waitFor counts from the start of the session, so these totals pick out the current case's
  // events. In the third case, for example, the test waits for question 2 and error 3.
  size_t errors = 0, questions = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The ids run from 21 to 24 and each case has its own folder, so a leftover of one case cannot
    // be taken for another's.
    const fs::path dst = dir.path() / ("dst-" + std::to_string(++id));
    if (c.overwrite) write_file(dst / "f.bin", "old contents");
    if (!c.overwrite) fs::create_directories(dst);
    control::failPeerFiles(c.failure);
    await(window.impl->sessionSendFiles(session.id, id, (dir.path() / "src" / "f.bin").string(), (dst / "f.bin").string(),
                                        0, false, false, false));
    if (c.overwrite) {
      session.waitFor("override_file_confirm", ++questions);
      await(window.impl->sessionSetConfirmOverrideFile(session.id, id, 0, true, false, true));
    }
    const json failed = session.waitFor("job_error", ++errors);
    EXPECT_EQ(failed["id"], std::to_string(id));
    // A single file's error puts the reason before the path, unlike a folder job's lines. The
    // inner parentheses make a std::string first, as strerror returns a plain pointer that cannot
    // be added to a literal.
    EXPECT_EQ(failed["err"], std::strerror(c.failure.error) + (": " + (dst / "f.bin").string()));
    EXPECT_EQ(paths_below(dst), c.overwrite ? std::set<std::string>{"f.bin"} : std::set<std::string>{})
        << "no temporary is left";
    if (c.overwrite) EXPECT_EQ(read_file(dst / "f.bin"), "old contents");
  }
  EXPECT_TRUE(session.events("job_done").empty()) << "nothing is reported finished";
  control::failPeerFiles(std::nullopt);
}

TEST(StandInPeerFiles, ANewFileTakesTheSourceModeUnderTheUmaskAndAnOldTargetKeepsItsOwn) {
  Window window;
  norvane_test::TempDir dir;
  // The expected modes hold under this mask only, so it is fixed here and put back at the end. It
  // belongs to the whole process and would otherwise carry over into later tests.
  const mode_t before = ::umask(022);
  const fs::path src = dir.path() / "src";
  struct Case {
    const char* name;
    mode_t source;
    std::optional<mode_t> target;  // an existing target's mode
    mode_t arrived;
  };
  // A new file gets the source's mode less the mask's bits: "shared" arrives as 0666 without 022,
  // which is 0644, while 0600 and 0755 have none of those bits to lose. The last case keeps the
  // 0640 of its old target, whatever the source has. A source of mode 0000 opens only for a user
  // with root's rights.
  const Case cases[] = {
      {"key", 0600, std::nullopt, 0600},         {"tool", 0755, std::nullopt, 0755},
      {"locked", 0000, std::nullopt, 0000},      {"shared", 0666, std::nullopt, 0644},
      {"overwritten", 0600, 0640, 0640},
  };
  auto modeOf = [](const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Drops the bits that say what kind of file it is and keeps the permission bits with setuid,
    // setgid and sticky.
    return info.st_mode & 07777;
  };
  for (const Case& c : cases) {
    write_file(src / "files" / c.name, c.name);
    // Setting a mode directly is not subject to the umask, so 0666 really is 0666 on the source.
    fs::permissions(src / "files" / c.name, static_cast<fs::perms>(c.source));
  }
  write_file(src / "private" / "inner" / "a", "a");
  fs::permissions(src / "private", static_cast<fs::perms>(0700));
  fs::permissions(src / "private" / "inner", static_cast<fs::perms>(0750));
  FileSession session(window);
  fs::create_directories(dir.path() / "dst" / "files");
  for (const Case& c : cases) {
    if (!c.target) continue;
    write_file(dir.path() / "dst" / "files" / c.name, "old");
    fs::permissions(dir.path() / "dst" / "files" / c.name, static_cast<fs::perms>(*c.target));
  }
  int64_t id = 30;
  for (const Case& c : cases) {
    await(window.impl->sessionSendFiles(session.id, ++id, (src / "files" / c.name).string(),
                                        (dir.path() / "dst" / "files" / c.name).string(), 0, false, false, false));
    if (c.target) {
      // Just one case has an old target, so the first question is always the right one. Its id is
      // text in the event and a number in the answer.
      const json question = session.waitFor("override_file_confirm");
      await(window.impl->sessionSetConfirmOverrideFile(session.id, std::stoll(question["id"].get<std::string>()), 0, true,
                                                       false, true));
    }
  }
  await(window.impl->sessionSendFiles(session.id, ++id, (src / "private").string(), (dir.path() / "dst" / "private").string(),
                                      0, false, false, true));
  // Five single files and the folder job make six.
  session.waitFor("job_done", std::size(cases) + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_file(dir.path() / "dst" / "files" / c.name), c.name);
    EXPECT_EQ(modeOf(dir.path() / "dst" / "files" / c.name), c.arrived);
  }
  EXPECT_EQ(modeOf(dir.path() / "dst" / "private"), 0700u) << "a folder made by the job";
  EXPECT_EQ(modeOf(dir.path() / "dst" / "private" / "inner"), 0750u);
  ::umask(before);
}

TEST(StandInPeerFiles, AFolderJobGoesOnPastAFileThatFailsAndNamesTheDataBeforeTheLinks) {
  Window window;
  norvane_test::TempDir dir;
  const fs::path src = dir.path() / "src";
  constexpr int kFiles = 100;
  // The padding to two digits makes name order the same as number order, so f00 is the first file
  // and f50 comes well after it.
  auto fileName = [](int i) { return "f" + std::string(i < 10 ? "0" : "") + std::to_string(i); };
  for (int i = 0; i < kFiles; ++i) write_file(src / fileName(i), "file " + std::to_string(i));
  // By name this link sorts before all the files, so its place at the end of the error text shows
  // that data and links are ordered separately.
  fs::create_directory_symlink("..", src / "a-dirlink");
  // The one old target holds the job at its first file, which gives the test time to remove a
  // later one.
  write_file(dir.path() / "dst" / fileName(0), "old");
  FileSession session(window);

  await(window.impl->sessionSendFiles(session.id, 40, src.string(), (dir.path() / "dst").string(), 0, false, false, true));
  session.waitFor("override_file_confirm");
  fs::remove(src / fileName(50));  // after the walk: the job asks about the first file meanwhile
  await(window.impl->sessionSetConfirmOverrideFile(session.id, 40, 0, true, false, true));
  const json failed = session.waitFor("job_error");
  const std::string vanished = (src / fileName(50)).string();
  // The vanished file counts as failed and the link as skipped, and both counts stand in the first
  // line. The path given for the vanished file is that of the source.
  EXPECT_EQ(failed["err"], "Failed 1 file and skipped 1 entry, the first: " + vanished + " (No such file or directory)\n" +
                               vanished + " (No such file or directory)\n" + (src / "a-dirlink").string() +
                               " (a link to a folder)");
  std::set<std::string> arrived;
  for (int i = 0; i < kFiles; ++i) {
    if (i != 50) arrived.insert(fileName(i));
  }
  EXPECT_EQ(paths_below(dir.path() / "dst"), arrived) << "every other file arrives";
  EXPECT_EQ(read_file(dir.path() / "dst" / fileName(99)), "file 99");

  // A data file named after a link still comes first; a long list is cut.
  const fs::path many = dir.path() / "many";
  write_file(many / ("z" + std::string("caf") + char(0xE9)), "not sent");
  // With the data file above this makes 25 entries to skip. The "z" puts that file last by name,
  // behind every "broken-" link.
  for (int i = 0; i < 24; ++i) fs::create_symlink("nowhere", many / ("broken-" + fileName(i)));
  await(window.impl->sessionSendFiles(session.id, 41, many.string(), (dir.path() / "many-dst").string(), 0, false, false, true));
  const std::string text = session.waitFor("job_error", 2)["err"];
  std::vector<std::string> lines;
  // Splits the text at its line breaks. Where no break is left, next becomes the text's size, so
  // the last line is taken too and the next start lies past the end: "a\nb" gives "a" and "b".
  for (size_t at = 0, next; at <= text.size(); at = next + 1) {
    next = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, next - at));
  }
  // The two extra lines are the first one with the count and the last one with the rest. As 25
  // entries leave 5 unlisted, 20 are listed.
  ASSERT_EQ(lines.size(), kestrio::standin::kListedEntries + 2);
  EXPECT_EQ(lines.front(), "Skipped 25 entries, the first: " + (many / "zcaf\xEF\xBF\xBD").string() +
                               " (the name is not valid UTF-8)");
  EXPECT_EQ(lines[2], (many / "broken-f00").string() + " (No such file or directory)");
  EXPECT_EQ(lines.back(), "and 5 more");
}

TEST(StandInPeerFiles, NamesOfUpTo255BytesArriveAndAPathTooLongFailsBeforeAnyFolderIsMade) {
  Window window;
  norvane_test::TempDir dir;
  // 255 bytes is the most that common Linux file systems allow for one name, so a temporary
  // sibling named by adding to this one could not be created.
  const std::string longest(255, 'L');
  // The two-byte letter sits across the middle, at bytes 127 and 128, so a name cut after 127
  // bytes would no longer be valid UTF-8.
  const std::string accented = std::string(126, 'e') + "\xC3\xA9" + std::string(127, 'e');  // 255 bytes
  write_file(dir.path() / "src" / longest, "long");
  write_file(dir.path() / "tree" / accented, "accented");
  // A tree whose deepest file's path fits here but not below the longer target.
  fs::path deep = dir.path() / "tree";
  // Each level adds 201 bytes with its slash, so the loop stops with the path of "f" between 3849
  // and 4049 bytes, which the system's limit of 4096 allows. The target below replaces "tree" by a
  // prefix 250 bytes longer, which gives at least 4099 and is too long.
  const std::string part(200, 'd');
  while ((deep / part / "f").string().size() < 4050) deep /= part;
  write_file(deep / "f", "deep");
  FileSession session(window);

  await(window.impl->sessionSendFiles(session.id, 50, (dir.path() / "src" / longest).string(),
                                      (dir.path() / "dst" / longest).string(), 0, false, false, false));
  session.waitFor("job_done");
  EXPECT_EQ(read_file(dir.path() / "dst" / longest), "long");

  const fs::path target = dir.path() / "dst" / std::string(250, 't');
  await(window.impl->sessionSendFiles(session.id, 51, (dir.path() / "tree").string(), target.string(), 0, false, false, true));
  const json failed = session.waitFor("job_error");
  // The same relative path below the target, since the error names the place that could not be
  // written and not the source.
  const std::string deepTarget = (target / fs::relative(deep / "f", dir.path() / "tree")).string();
  EXPECT_EQ(failed["err"], "Failed 1 file, the first: " + deepTarget + " (File name too long)\n" + deepTarget +
                               " (File name too long)");
  EXPECT_EQ(read_file(target / accented), "accented") << "the file beside it arrives";
  EXPECT_EQ(paths_below(target), (std::set<std::string>{accented})) << "no folder is made for the path too long";

  const fs::path single = dir.path() / "dst";
  // This path is never created. It is just built up until it passes the limit by itself.
  fs::path tooDeep = single;
  while (tooDeep.string().size() < 4200) tooDeep /= part;
  await(window.impl->sessionSendFiles(session.id, 52, (dir.path() / "src" / longest).string(), (tooDeep / "f").string(), 0,
                                      false, false, false));
  EXPECT_EQ(session.waitFor("job_error", 2)["err"], "File name too long: " + (tooDeep / "f").string());
  // What the first two jobs left and nothing else: no folder of the long path was started before
  // the job failed.
  EXPECT_EQ(paths_below(single), (std::set<std::string>{longest, target.filename().string(),
                                                        (target.filename() / accented).string()}));
}

}  // namespace
}  // namespace bridge_test
