// The stand-in peer's files: listings of this machine's disk, the copy engine's temporary siblings and its
// guard on the names a peer lists in a folder job.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "bridge_test_support.h"
#include "libkestrio/peer_files.h"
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

}  // namespace
}  // namespace bridge_test
