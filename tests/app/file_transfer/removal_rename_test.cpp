// Removing with confirmations, and renaming with the name checks of the pane's path style.
#include <QLineEdit>
#include <QTest>

#include "models/file_records.h"
#include "models/job_progress.h"
#include "models/job_state.h"
#include "core_answers.h"
#include "file_transfer_fixture.h"

namespace file_transfer_test {
namespace {

using kestrio::standin::Answer;
using models::JobState;
using models::JobType;

std::vector<nlohmann::json> removals() { return session_test::argsOf("session_remove_file"); }

// Follows a folder removal from its single question to the end, recording through a table listener
// how many requests had gone out at each result.
TEST_F(FileTransferTest, RemovingAFolderForAllDeletesItsFilesOneAfterAnotherThenTheFolder) {
  for (const char* name : {"f1", "f2", "f3"}) write_file(localDir() / "three" / name, name);
  openSession();
  refreshPane(local());
  // At each result of the folder's job: the file it reports and the removals sent so far.
  std::vector<std::pair<int64_t, size_t>> reports;
  engine::Subscription watching = jobs().jobTable.listen([&] {
    // Changes that come before the job has a row or a first result say nothing about the order and
    // are passed over.
    if (jobs().jobTable.rowCount() == 0 || !jobs().jobTable.row(0).hasReport) return;
    const int64_t fileNum = jobs().jobTable.row(0).fileNum;
    // The table may notify several times for one result, so only the first notice of a new file
    // number is kept, with the number of requests sent by then.
    if (reports.empty() || reports.back().first != fileNum) reports.emplace_back(fileNum, removals().size());
  });
  // Started and not awaited, because the removal cannot end until the test answers its dialog.
  auto removal = test_support::startTask(local().removeAction({entry(local(), "three")}, true));
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialog("removeQuestion") != nullptr; }));
  EXPECT_TRUE(shows(qtr("Not an empty directory") + " (1/3)"));
  EXPECT_TRUE(shows(qtr("This is irreversible!")));
  EXPECT_EQ(buttonTexts(dialog("removeQuestion")), (QStringList{qtr("Cancel"), qtr("OK")}));
  tick(dialog("removeQuestion"));
  click(dialog("removeQuestion"), "OK");
  ASSERT_TRUE(test_support::pumpUntil([&] { return removal->ended; }, 8s));
  EXPECT_EQ(dialogCount("removeQuestion"), 0) << "one question for all";
  ASSERT_EQ(removals().size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(removals()[static_cast<size_t>(i)][3], i) << "in order";
  EXPECT_FALSE(fs::exists(localDir() / "three"));
  const models::JobProgress job = jobs().jobTable.at(0);
  EXPECT_EQ(job.type, JobType::deleteDir);
  EXPECT_EQ(job.state, JobState::done);
  EXPECT_EQ(job.fileCount, 3);
  // The pairs read as file 0 reported with one request sent, file 1 with two and file 2 with
  // three. Sending all the requests at once would give 3 in the first pair.
  EXPECT_EQ(reports, (std::vector<std::pair<int64_t, size_t>>{{0, 1}, {1, 2}, {2, 3}}))
      << "each removal goes out only after the result of the one before";
  EXPECT_EQ(session_test::argsOf("session_remove_all_empty_dirs").size(), 1u);
}

TEST_F(FileTransferTest, AFolderThatCannotBeReadForRemovalShowsTheErrorAndAddsNoJob) {
  fs::create_directories(localDir() / "gone");
  openSession();
  refreshPane(local());
  // Deleted behind the pane's back: the listing still holds the entry, so it can be chosen, but
  // reading the folder for the removal fails.
  fs::remove(localDir() / "gone");
  models::EntryPtr folder = entry(local(), "gone");
  engine::spawn(local().removeAction({folder}, true));
  ASSERT_TRUE(test_support::pumpUntil([&] { return shows(qtr("Error")); }, 4s));
  EXPECT_EQ(jobs().jobTable.size(), 0u);
  EXPECT_TRUE(removals().empty());
}

// Shows a Windows peer whose folder listings come from the test itself through reply(), so drive
// paths can be tried on any machine.
class WindowsPeerTest : public FileTransferTest {
 protected:
  void SetUp() override {
    FileTransferTest::SetUp();
    // Scripted before the session opens, as the opening may already read the remote folder. The
    // remote pane will not show remoteDir() this way, which is why openSession is told not to wait
    // for it.
    control::script(kestrio::standin::Op::session_read_remote_dir, Answer{nullptr});
    openSession({.platform = "Windows"}, false);
    // The path style has to be known before the first listing arrives, since entry paths are
    // joined with it.
    ASSERT_TRUE(test_support::pumpUntil([&] { return remote().options.get().isWindows; }));
    reply("C:\\", {{"a.txt", 4}, {"b.txt", 4}, {"Docs", 0}});
    ASSERT_EQ(remote().directory.get().path, "C:\\");
  }
  // Feeds a listing to the remote pane as if the peer had sent it. The kinds are those of make()
  // in the records tests: 0 for a folder, 3 for a drive, 4 for a file.
  void reply(const std::string& path, std::vector<std::pair<std::string, int>> entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [name, kind] : entries) {
      list.push_back({{"entry_type", kind}, {"modified_time", 0}, {"name", name}, {"size", 1}});
    }
    const nlohmann::json listing = {{"id", 0}, {"path", path}, {"entries", list}};
    dispatch(*session_, {{"name", "file_dir"}, {"value", listing.dump()}, {"is_local", "false"}});
  }
  void submitName(const std::string& text) {
    QLineEdit* edit = dialog("renameDialog")->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // The old text is selected so that the typed keys replace it instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
    test_support::pumpFor(10ms);
  }
};

TEST_F(WindowsPeerTest, RenameChecksTheNameInThePeersStyle) {
  engine::spawn(remote().renameAction(entry(remote(), "a.txt"), false));
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialog("renameDialog") != nullptr; }));
  EXPECT_TRUE(shows(qtr("Rename") + " a.txt"));
  // The dialog stays open after a refused name, so the following names are typed into the same
  // one. "b.txt" is refused because the listing already has it, and "a:b" because the peer is
  // Windows, though the name would be valid in the other style.
  submitName("b.txt");
  EXPECT_TRUE(shows(qtr("Already exists")));
  submitName("a:b");
  EXPECT_TRUE(shows(qtr("Invalid file name")));
  EXPECT_FALSE(shows(qtr("Already exists"))) << "a new text clears the error";
  submitName("c.txt");
  ASSERT_TRUE(test_support::pumpUntil([] { return !session_test::argsOf("session_rename_file").empty(); }));
  const nlohmann::json args = session_test::argsOf("session_rename_file").back();
  // The request names the old file by its full path but the new one by its bare name.
  EXPECT_EQ(args[2], "C:\\a.txt");
  EXPECT_EQ(args[3], "c.txt");
  EXPECT_EQ(args[4], true);
  EXPECT_EQ(dialog("renameDialog"), nullptr);

  engine::spawn(remote().renameAction(entry(remote(), "Docs"), false));
  ASSERT_TRUE(test_support::pumpUntil([&] { return dialog("renameDialog") != nullptr; }));
  submitName("x|y");
  EXPECT_TRUE(shows(qtr("Invalid folder name")));
  // Keeping the name is no conflict with itself: the dialog closes and no request is sent, so the
  // count stays at the one made for "a.txt".
  submitName("Docs");
  EXPECT_TRUE(test_support::pumpUntil([&] { return dialog("renameDialog") == nullptr; })) << "its own name closes";
  EXPECT_EQ(session_test::argsOf("session_rename_file").size(), 1u);
}

TEST_F(WindowsPeerTest, DrivePathsOpenWithABackslashAndTheirParentIsTheDriveList) {
  // Looks through all the recorded reads, because earlier ones, such as that of the session's
  // start, are in the list too.
  auto read = [](const std::string& path) {
    for (const nlohmann::json& args : session_test::argsOf("session_read_remote_dir")) {
      if (args[1] == path) return true;
    }
    return false;
  };
  auto opening = test_support::startTask(remote().openDirectory("/D:"));
  ASSERT_TRUE(test_support::pumpUntil([&] { return read("D:\\"); }));
  // The core's answer to the read call is let through first, so that the listing arrives after it,
  // as a reply to a request already made.
  core_answers::awaitCoreAnswers(window());
  reply("D:\\", {{"x", 4}});
  ASSERT_TRUE(test_support::pumpUntil([&] { return opening->value == true; }));
  EXPECT_EQ(remote().directory.get().entries.at(0)->path, "D:\\x");
  // A drive has no parent folder of its own, so going up from "D:\" asks for "/", which lists the
  // drives.
  remote().goToParentDirectory();
  ASSERT_TRUE(test_support::pumpUntil([&] { return read("/"); }));
  core_answers::awaitCoreAnswers(window());
  reply("/", {{"C:", 3}, {"D:", 3}});
  ASSERT_TRUE(test_support::pumpUntil([&] { return remote().directory.get().path == "/"; }));
  // Both moves left their folder behind in order: "C:\" when the drive was opened and "D:\" when
  // going up.
  EXPECT_EQ(remote().history.items(), (std::vector<std::string>{"C:\\", "D:\\"}));
}

}  // namespace
}  // namespace file_transfer_test
