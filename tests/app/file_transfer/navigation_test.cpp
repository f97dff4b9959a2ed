// Moving about a pane: history, sort order kept across folders, remote listings, the stored folder and
// hidden-entry choice, and requests the core cannot take.
#include "file_transfer_fixture.h"
#include "models/platform_model.h"

namespace file_transfer_test {
namespace {

using models::SortBy;

std::vector<std::string> names(models::FileController& pane) {
  std::vector<std::string> out;
  for (const models::EntryPtr& e : pane.directory.get().entries) out.push_back(e->name);
  return out;
}

// Opens a folder and waits until the pane has taken it. The path is passed by value so that the
// coroutine's frame owns the text while it is suspended.
void open(models::FileController& pane, const std::string& path) {
  session_test::run([](models::FileController& p, std::string to) -> QCoro::Task<> {
    const bool shown = co_await p.openDirectory(to);
    EXPECT_TRUE(shown) << to;
  }(pane, path));
}

TEST_F(FileTransferTest, HistoryAndSortOrderFollowTheUser) {
  write_file(localDir() / "one" / "a.txt", "a");
  write_file(localDir() / "one" / "b.txt", "bb");
  write_file(localDir() / "two" / "c.txt", "c");
  write_file(localDir() / "two" / "d.txt", "dd");
  openSession();
  const std::string one = (localDir() / "one").string(), two = (localDir() / "two").string();
  // Each open records the folder being left: the first pushes localDir, and the second, with "one"
  // already shown, pushes "one".
  open(local(), one);
  open(local(), one);
  EXPECT_EQ(local().history.items(), (std::vector<std::string>{localDir().string(), one}))
      << "the folder left once, then the folder itself";
  // Descending by name turns a, b into b, a. The next folder must come up as d, c with no further
  // sort call.
  local().changeSortStyle(SortBy::name, false);
  EXPECT_EQ(names(local()), (std::vector<std::string>{"b.txt", "a.txt"}));
  open(local(), two);
  EXPECT_EQ(names(local()), (std::vector<std::string>{"d.txt", "c.txt"})) << "the chosen order stays";

  local().history.add(two);  // the last entry equals the folder shown: it is skipped
  // The newest entry is now "two", the folder on screen, so going back passes over it and lands on
  // "one". The listing arrives later, hence the wait before ".." is resolved against it.
  local().goBack();
  ASSERT_TRUE(test_support::pumpUntil([&] { return local().directory.get().path == one; }));
  open(local(), "..");
  EXPECT_EQ(local().directory.get().path, localDir().string());
}

TEST_F(FileTransferTest, ALocalListingEventLeavesTheRemotePaneAndClosingStoresEachPanesChoice) {
  write_file(remoteDir() / ".secret", "s");
  openSession();
  const nlohmann::json listing = {{"id", 0}, {"path", "/elsewhere"}, {"entries", nlohmann::json::array()}};
  // Emptied first, so that the check after the event shows whether the local listing put a home
  // path into the remote pane.
  remote().setHomePath("");
  dispatch(*session_, {{"name", "file_dir"}, {"value", listing.dump()}, {"is_local", "true"}});
  EXPECT_EQ(remote().directory.get().path, remoteDir().string());
  EXPECT_EQ(remote().homePath(), "");

  remote().toggleShowHidden();
  // The hidden file is the sole entry of the remote folder, so this exact list can appear only
  // once hidden entries are shown.
  ASSERT_TRUE(test_support::pumpUntil([&] { return names(remote()) == std::vector<std::string>{".secret"}; }));
  // Closing resets the pane in memory, while the folder and the hidden-entry choice survive as
  // options of peer 123. That is why the pane reads empty and false below but the stored options
  // hold the path and "Y".
  session_test::run(files().close());
  EXPECT_EQ(remote().directory.get().path, "");
  EXPECT_FALSE(remote().options.get().showHidden);
  auto& core = models::platformFFI(window()).ffiBind();
  EXPECT_EQ(test_support::runTask(core.mainGetPeerOption("123", "remote_dir"), std::chrono::seconds(3)),
            remoteDir().string());
  EXPECT_EQ(test_support::runTask(core.mainGetPeerOption("123", "remote_show_hidden"), std::chrono::seconds(3)), "Y");
}

TEST_F(FileTransferTest, RequestsTheCoreCannotTakeAreRefused) {
  write_file(localDir() / "a.txt", "a");
  openSession();
  UiLog log;
  // Fresh records that no listing has filled, so the destination has no folder to send into.
  models::DirectoryData nowhere{std::make_shared<models::DirectoryOptions>(), std::make_shared<models::FileDirectory>()};
  session_test::run(local().sendFiles({entry(local(), "a.txt")}, true, nowhere));
  EXPECT_TRUE(log.contains("the destination pane shows no directory"));
  EXPECT_TRUE(jobs().jobTable.items().empty());
  EXPECT_TRUE(session_test::argsOf("session_send_files").empty());

  // The shift is done in 64 bits and gives 1099511627776, whose low 32 bits are all zero. Cut down
  // to 32 bits it would become job id 0, so the call has to throw before anything reaches the
  // core.
  EXPECT_THROW(test_support::runTask(jobs().cancelJob(int64_t{1} << 40), std::chrono::seconds(3)), std::out_of_range)
      << "a job id beyond the core's range fails the call";
  EXPECT_TRUE(session_test::argsOf("session_cancel_job").empty()) << "never truncated";
}

TEST_F(FileTransferTest, AnAutoStartedReloadedJobAddsNoRowAndResumesAtOnce) {
  write_file(remoteDir() / "x", "reloaded");
  openSession();
  const nlohmann::json value = {{"remote", (remoteDir() / "x").string()}, {"to", (localDir() / "x").string()},
                                {"show_hidden", false}, {"file_num", 0}, {"is_remote", true}, {"auto_start", true},
                                {"id", 7}};
  // The event carries its job as JSON text inside a text field. With auto_start set, the resume
  // request must follow without any action in the test, and argument 1 of that request is the job
  // id 7.
  dispatch(*session_, {{"name", "load_last_job"}, {"value", value.dump()}});
  ASSERT_TRUE(test_support::pumpUntil([] { return !session_test::argsOf("session_resume_job").empty(); }));
  EXPECT_EQ(session_test::argsOf("session_resume_job").back()[1], 7);
  EXPECT_TRUE(jobs().jobTable.items().empty());
  // The file's content proves that the resumed job really copied the remote file, not merely that
  // the request went out.
  EXPECT_TRUE(test_support::pumpUntil([&] { return read_file(localDir() / "x") == "reloaded"; }));
}

}  // namespace
}  // namespace file_transfer_test
