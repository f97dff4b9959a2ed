// The stand-in peer's files: listings of this machine's disk, the copy engine's temporary siblings, its
// guard on the names a peer lists in a folder job, links, unreadable entries and names not valid UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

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
using kestrio::standin::PeerSettings;

using norvane_test::paths_below;
using norvane_test::read_file;
using norvane_test::write_file;

// A file-transfer session on the simulated peer, with its event stream read.
struct FileSession {
  explicit FileSession(Window& window, PeerSettings settings = {}) : window(window) {
    control::simulatePeer(settings);
    window.impl->sessionAddSync(id, "123456789", true, false, false, false, false, "", false, "", false, std::nullopt);
    reader.emplace(window.impl->sessionStart(id, "123456789"));
    reader->items(2);
  }
  ~FileSession() { control::reset(); }

  // The events so far, by name.
  std::vector<json> events(const std::string& name) {
    std::vector<json> found;
    for (const bridge::EventToUI& item : reader->items(0)) {
      if (const auto* event = item.as<bridge::EventToUI::Event>()) {
        json parsed = json::parse(event->field0);
        if (parsed.value("name", "") == name) found.push_back(parsed);
      }
    }
    return found;
  }
  json waitFor(const std::string& name, size_t count = 1) {
    EXPECT_TRUE(runUntil([&] { return events(name).size() >= count; }, 5s)) << "no " << name;
    std::vector<json> found = events(name);
    return found.size() >= count ? found[count - 1] : json();
  }

  Window& window;
  QUuid id = QUuid::createUuid();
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
  for (const Case& c : {Case{false, {"folder", "notes.txt"}}, Case{true, {"folder", "notes.txt", ".hidden"}}}) {
    SCOPED_TRACE(c.showHidden);
    const json listing = json::parse(await(impl.sessionReadLocalDirSync(session.id, dir.path().string(), c.showHidden)));
    EXPECT_EQ(listing["path"], dir.path().string());
    EXPECT_EQ(listing["id"], 0);
    std::set<std::string> names;
    for (const json& entry : listing["entries"]) {
      names.insert(entry["name"]);
      if (entry["name"] == "folder") EXPECT_EQ(entry["entry_type"], 0);
      if (entry["name"] == "notes.txt") {
        EXPECT_EQ(entry["entry_type"], 4);
        EXPECT_EQ(entry["size"], 5);
        EXPECT_GT(entry["modified_time"].get<int64_t>(), 0);
      }
    }
    EXPECT_EQ(names, c.names);
  }

  control::peerListsNames({"../evil"});
  await(impl.sessionReadRemoteDir(session.id, "", false));
  const json remote = session.waitFor("file_dir");
  EXPECT_EQ(remote["is_local"], "false");
  const json home = json::parse(remote["value"].get<std::string>());
  EXPECT_EQ(home["path"], dir.path().string()) << "the empty path lists the peer's home under its own path";
  EXPECT_EQ(home["entries"].back()["name"], "../evil") << "a listed name the test gave";

  fs::create_directories(dir.path() / "folder" / "empty" / "deeper");
  const json empty = json::parse(await(impl.sessionReadLocalEmptyDirsRecursiveSync(session.id, dir.path().string(), false)));
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0]["path"], (dir.path() / "folder" / "empty" / "deeper").string());

  EXPECT_LT(std::stoll(impl.mainGetCommonSync("transfer-job-id")), std::stoll(impl.mainGetCommonSync("transfer-job-id")));
}

TEST(StandInPeerFiles, ACopyReportsProgressAndLandsWholeOrLeavesTheOldTargetAndNoPartialFile) {
  Window window;
  norvane_test::TempDir dir;
  const std::string big(3 * 1024 * 1024 + 17, 'b');
  write_file(dir.path() / "src" / "big.bin", big);
  FileSession session(window);
  auto& impl = *window.impl;

  await(impl.sessionSendFiles(session.id, 5, (dir.path() / "src" / "big.bin").string(),
                              (dir.path() / "dst" / "big.bin").string(), 0, false, false, false));
  const json done = session.waitFor("job_done");
  EXPECT_EQ(done["id"], "5");
  EXPECT_EQ(read_file(dir.path() / "dst" / "big.bin"), big);
  EXPECT_GE(session.events("job_progress").size(), 3u) << "progress several times during a file of a few MB";
  const json folder = json::parse(session.events("update_folder_files").at(0)["info"].get<std::string>());
  EXPECT_EQ(folder["num_entries"], 1);

  write_file(dir.path() / "dst" / "old.bin", "old contents");
  control::failPeerFilesAfter(1024 * 1024);
  await(impl.sessionSendFiles(session.id, 6, (dir.path() / "src" / "big.bin").string(),
                              (dir.path() / "dst" / "old.bin").string(), 0, false, false, false));
  const json question = session.waitFor("override_file_confirm");
  EXPECT_EQ(question["read_path"], (dir.path() / "dst" / "old.bin").string());
  EXPECT_EQ(question["is_identical"], "false");
  EXPECT_EQ(question["is_upload"], "true");
  await(impl.sessionSetConfirmOverrideFile(session.id, 6, 0, true, false, true));
  const json failed = session.waitFor("job_error");
  EXPECT_EQ(failed["id"], "6");
  EXPECT_EQ(read_file(dir.path() / "dst" / "old.bin"), "old contents");
  EXPECT_EQ(paths_below(dir.path() / "dst"), (std::set<std::string>{"big.bin", "old.bin"})) << "no temporary file is left";

  control::failPeerFilesAfter(std::nullopt);
  await(impl.sessionSendFiles(session.id, 7, (dir.path() / "src" / "big.bin").string(),
                              (dir.path() / "dst" / "big.bin").string(), 0, false, false, false));
  const json same = session.waitFor("override_file_confirm", 2);
  EXPECT_EQ(same["is_identical"], "true");
  await(impl.sessionSetConfirmOverrideFile(session.id, 7, 0, false, false, true));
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
  control::peerListsNames({"../evil", (dir.path() / "remote" / "evil").string(), "a/../../b", ".."});
  const std::set<std::string> before = paths_below(dir.path());

  await(window.impl->sessionSendFiles(session.id, 9, (dir.path() / "remote" / "folder").string(),
                                      (dir.path() / "chosen" / "folder").string(), 0, false, true, true));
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
  EXPECT_TRUE(runUntil([&] { return !fs::exists(dir.path() / "top" / "empty"); }, 5s));
  EXPECT_EQ(paths_below(dir.path()), (std::set<std::string>{"top", "top/kept", "top/kept/file.txt"}));
}

// A name this file system allows and JSON cannot carry.
const std::string kNotUtf8 = std::string("caf") + char(0xE9) + ".txt";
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
  EXPECT_TRUE(session.events("file_dir").empty());
}

TEST(StandInPeerFiles, AFolderJobCopiesLinksToFilesUnderTheirOwnNamesAndEndsNamingWhatItSkipped) {
  Window window;
  norvane_test::TempDir dir;
  const fs::path src = dir.path() / "src";
  write_file(src / "a.txt", "contents of a");
  write_file(src / "sub" / "b.txt", "b");
  write_file(src / kNotUtf8, "not sent");
  fs::create_symlink("a.txt", src / "link-to-a");
  fs::create_directory_symlink("sub", src / "link-to-sub");
  fs::create_symlink("loop", src / "loop");
  FileSession session(window);

  await(window.impl->sessionSendFiles(session.id, 4, src.string(), (dir.path() / "dst").string(), 0, false, false, true));
  const json failed = session.waitFor("job_error");
  EXPECT_EQ(failed["err"], "Skipped 3 entries, the first: " + (src / kShownNotUtf8).string() + " (the name is not valid UTF-8)");
  EXPECT_TRUE(session.events("override_file_confirm").empty()) << "a link is not its target's second copy";
  EXPECT_EQ(paths_below(dir.path() / "dst"), (std::set<std::string>{"a.txt", "link-to-a", "sub", "sub/b.txt"}));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "dst" / "link-to-a"));
  EXPECT_EQ(read_file(dir.path() / "dst" / "link-to-a"), "contents of a");
  const json folder = json::parse(session.events("update_folder_files").at(0)["info"].get<std::string>());
  EXPECT_EQ(folder["num_entries"], 3);
}

// The walk as a user who may not read some of the folder: run in a child that drops to nobody, since root
// reads everything.
std::string walkAsNobody(const fs::path& root) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string out;
    if (setgid(65534) != 0 || setuid(65534) != 0) {
      out = "cannot drop privileges";
    } else {
      const kestrio::standin::FolderWalk found = kestrio::standin::walkFolder(root, false);
      for (const auto& file : found.files) out += "file " + file.name + "\n";
      for (const auto& skipped : found.skipped) out += "skipped " + skipped.path + ": " + skipped.reason + "\n";
    }
    (void)!::write(pipe[1], out.data(), out.size());
    _exit(0);
  }
  ::close(pipe[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return out;
}

TEST(StandInPeerFiles, AWalkSkipsTheFoldersAndFilesItCannotReadAndKeepsTheRest) {
  norvane_test::TempDir dir;
  const fs::path root = dir.path() / "tree";
  write_file(root / "open" / "kept.txt", "kept");
  write_file(root / "locked" / "hidden.txt", "x");
  write_file(root / "secret.txt", "x");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root / "locked", fs::perms::none);
  fs::permissions(root / "secret.txt", fs::perms::none);
  EXPECT_EQ(walkAsNobody(root), "file open/kept.txt\n"
                                "skipped " + (root / "locked").string() + ": Permission denied\n"
                                "skipped " + (root / "secret.txt").string() + ": Permission denied\n");
  fs::permissions(root / "locked", fs::perms::owner_all);
}

TEST(StandInPeerFiles, JobsBeyondTheWorkerPoolWaitTheirTurnInOrder) {
  Window window;
  norvane_test::TempDir dir;
  FileSession session(window);
  constexpr int kJobs = 6;
  for (int i = 1; i <= kJobs; ++i) {
    const fs::path target = dir.path() / ("t" + std::to_string(i));
    write_file(target, "old");
    write_file(dir.path() / ("s" + std::to_string(i)), "new");
    await(window.impl->sessionSendFiles(session.id, i, (dir.path() / ("s" + std::to_string(i))).string(),
                                        target.string(), 0, false, false, false));
  }
  session.waitFor("override_file_confirm", 4);
  runUntil([] { return false; }, 200ms);
  std::set<std::string> asking;
  for (const json& question : session.events("override_file_confirm")) asking.insert(question["id"]);
  EXPECT_EQ(asking, (std::set<std::string>{"1", "2", "3", "4"})) << "the first four jobs run; the others wait";
  await(window.impl->sessionSetConfirmOverrideFile(session.id, 1, 0, true, false, true));
  EXPECT_EQ(session.waitFor("override_file_confirm", 5)["id"], "5") << "an ended job lets the next one start";
  for (int i = 2; i <= kJobs; ++i) await(window.impl->sessionSetConfirmOverrideFile(session.id, i, 0, true, false, true));
  session.waitFor("job_done", kJobs);
  for (int i = 1; i <= kJobs; ++i) EXPECT_EQ(read_file(dir.path() / ("t" + std::to_string(i))), "new") << i;
}

}  // namespace
}  // namespace bridge_test
