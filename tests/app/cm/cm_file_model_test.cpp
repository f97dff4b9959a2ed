// The connection manager's file log: transfer steps, speeds sampled about once a second, folded removals
// with their badge, and the events the log drops.
#include <gtest/gtest.h>

#include "models/global_ffi.h"
#include "engine/ui_tasks.h"
#include "models/chat_model.h"
#include "models/cm_file_model.h"
#include "models/job_state.h"
#include "models/model.h"
#include "models/server_model.h"
#include "cm_fixture.h"
#include "qt_test_support.h"

namespace cm_test {
namespace {

using models::CmFileAction;
using models::CmFileLog;
using models::JobState;

// Fixture with one file transfer client, id 3, whose log and unread badge the tests read. Events
// go straight into the model's handler and not over the socket, so their effect can be checked on
// the next line.
class CmFileLogTest : public CmPageTest {
 protected:
  void SetUp() override {
    CmPageTest::SetUp();
    // A file client: the log's badge is its unread count.
    data::Login login = loginOf(3, "Ida", true);
    login.is_file_transfer = true;
    client_ = connect(login);
    ASSERT_TRUE(client_);
    model().updateCurrentClientId(3);
  }
  void TearDown() override {
    client_.reset();  // before the host side goes
    CmPageTest::TearDown();
  }
  models::CmFileModel& model() { return *models::globalFFI(window()).cmFileModel; }
  // Looked up anew on each call. at() throws if connection 3 has no log, so a broken setup fails
  // loudly instead of creating an empty list.
  const std::vector<CmFileLog>& log() { return model().logsByConnection.at(3)->items(); }
  int badge() { return serverModel().clients.at(0)->unreadChatCount.get(); }
  void event(const std::string& kind, const nlohmann::json& content) {
    // The payload is itself JSON text under the kind's key, not a nested object, which is why it
    // is dumped here.
    model().onFileTransferLog({{"name", "cm_file_transfer_log"}, {kind, content.dump()}});
  }
  std::shared_ptr<HostConnection> client_;
  static nlohmann::json job(nlohmann::json fields) {
    nlohmann::json j = {{"connId", 3}, {"id", 1}, {"dataSource", "/tmp/a"}, {"totalSize", 100}};
    // Fields given by a test replace the defaults of the same name. An empty pair of braces
    // arrives as null and not as an object, and update() would throw on null.
    if (fields.is_object()) j.update(fields);
    return j;
  }
};

struct TransferCase {
  const char* name;
  nlohmann::json fields;
  JobState state;
  int64_t finished;
  std::string display;
};
void PrintTo(const TransferCase& c, std::ostream* out) { *out << c.name; }

class TransferSteps : public CmFileLogTest, public testing::WithParamInterface<TransferCase> {};

// One event makes one entry and raises the badge by one, whatever state the job ends in.
TEST_P(TransferSteps, OneJobEndsInItsState) {
  event("transfer", job(GetParam().fields));
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].jobState, GetParam().state);
  EXPECT_EQ(log()[0].finishedSize, GetParam().finished);
  EXPECT_EQ(log()[0].display(window()), GetParam().display);
  EXPECT_EQ(badge(), 1);
}

// State and text are checked separately because they can differ: a cancelled job is done but reads
// "Skipped". 150 finished of 100 is cut to 100 and counts as done. The error "skipped" is no
// failure while other text is, and the done flag wins over an error that comes with it.
INSTANTIATE_TEST_SUITE_P(
    Jobs, TransferSteps,
    testing::Values(TransferCase{"FinishedAboveTotalIsDone", {{"finishedSize", 150}}, JobState::done, 100, "Finished"},
                    TransferCase{"PartlyFinishedRuns", {{"finishedSize", 40}}, JobState::inProgress, 40, "Transfer file"},
                    TransferCase{"NotStartedWaits", {}, JobState::none, 0, "Waiting"},
                    TransferCase{"CancelledIsSkipped", {{"finishedSize", 40}, {"cancel", true}}, JobState::done, 40, "Skipped"},
                    TransferCase{"SkippedErrorIsSkipped", {{"error", "skipped"}}, JobState::done, 0, "Skipped"},
                    TransferCase{"ErrorTextFails", {{"finishedSize", 40}, {"error", "disk full"}}, JobState::error, 40, "Error"},
                    TransferCase{"DoneWinsOverError", {{"done", true}, {"error", "late"}}, JobState::done, 0, "Finished"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CmFileLogTest, AnIdGivenAsTextMatchesTheStoredJob) {
  event("transfer", job({{"id", 7}, {"finishedSize", 10}}));
  // The id comes as the text "7" here and must find the entry stored under the number 7. Otherwise
  // the log would hold two entries and the badge would count twice.
  event("transfer", job({{"id", "7"}, {"finishedSize", 60}}));
  ASSERT_EQ(log().size(), 1u);
  EXPECT_EQ(log()[0].jobId, 7);
  EXPECT_EQ(log()[0].finishedSize, 60);
  EXPECT_EQ(badge(), 1) << "an update is not a new entry";
}

TEST_F(CmFileLogTest, EventsHalfASecondApartSampleTheSpeedEverySecondOne) {
  std::vector<double> speeds;
  for (int i = 0; i <= 4; ++i) {
    if (i > 0) clock_->advance(std::chrono::milliseconds(500));
    // Both jobs travel in one event and the second moves at a hundredth of the first one's rate.
    // If sampling the first job used up the second's turn, its speed would stay behind and the
    // ratio below would break.
    nlohmann::json list = nlohmann::json::array({job({{"transferred", 1000 * i}}), job({{"id", 2}, {"transferred", 10 * i}})});
    event("transfer", list);
    speeds.push_back(log()[0].speed);
    EXPECT_EQ(log()[1].speed, log()[0].speed / 100) << "one sample flag for the whole event";
  }
  // The first event starts the clock; at 1000 and 2000 ms the speed is what moved since the last sample.
  EXPECT_EQ(speeds, (std::vector<double>{0, 0, 2000, 2000, 2000}));
}

struct FoldCase {
  const char* name;
  std::string folder;
  std::vector<std::string> files;
  int badgeBefore;  // set before the folder's removal
  int badgeAfter;
  size_t entriesAfter;
};
void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

class FolderRemoval : public CmFileLogTest, public testing::WithParamInterface<FoldCase> {};

TEST_P(FolderRemoval, FoldsTheRemovalsInsideIt) {
  int id = 10;
  for (const std::string& file : GetParam().files) event("remove", {{"connId", 3}, {"id", id++}, {"path", file}});
  // Set by hand, so that the starting badge does not depend on what the file removals added to it.
  serverModel().clients.at(0)->unreadChatCount.set(GetParam().badgeBefore);
  event("remove", {{"connId", 3}, {"id", id}, {"path", GetParam().folder}, {"dir", true}});
  EXPECT_EQ(log().size(), GetParam().entriesAfter);
  EXPECT_EQ(log().back().path, GetParam().folder);
  EXPECT_EQ(log().back().fileAction, CmFileAction::remove);
  EXPECT_EQ(badge(), GetParam().badgeAfter);
}

// Folded entries leave the badge and the folder adds one: 3 - 3 + 1 = 1. With only 2 unread for 3
// folded, nothing is taken off and the result is 2 + 1 = 3. In the last case only "/d/a" is inside
// the folder, while "/dx" and an entry equal to "/d" stay, so three entries remain and the badge
// is 3 - 1 + 1 = 3.
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderRemoval,
    testing::Values(FoldCase{"ThreeFilesInside", "/d", {"/d/a", "/d/b", "/d/e/f"}, 3, 1, 1},
                    FoldCase{"FewerUnreadThanFolded", "/d", {"/d/a", "/d/b", "/d/c"}, 2, 3, 1},
                    FoldCase{"BackslashPaths", "C:\\d", {"C:\\d\\a", "C:\\d\\b", "C:\\d\\c"}, 3, 1, 1},
                    FoldCase{"SiblingsWithTheSamePrefixStay", "/d", {"/dx", "/d", "/d/a"}, 3, 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CmFileLogTest, FolderRenameAndCreationAreLogged) {
  event("create_dir", {{"connId", 3}, {"id", 4}, {"path", "/new"}});
  // A rename carries no id. Its old path and new name are joined into a single path text for the
  // log.
  event("rename", {{"connId", 3}, {"path", "/a"}, {"newName", "b"}});
  ASSERT_EQ(log().size(), 2u);
  EXPECT_EQ(log()[0].fileAction, CmFileAction::createDir);
  EXPECT_EQ(log()[1].path, "/a -> b");
  EXPECT_EQ(log()[1].fileAction, CmFileAction::rename);
  EXPECT_EQ(badge(), 2);
}

TEST_F(CmFileLogTest, TheOpenLogRaisesNoBadge) {
  models::ChatModel& chat = *models::globalFFI(window()).chatModel;
  engine::spawn(chat.toggleCMFilePage());
  // The page opens in a task of its own, so the events wait until it is really shown. Entries are
  // still logged then, but the badge stays at 0.
  ASSERT_TRUE(settle([&] { return chat.isShowCMSidePage(); }));
  event("create_dir", {{"connId", 3}, {"id", 4}, {"path", "/new"}});
  event("transfer", job({}));
  EXPECT_EQ(log().size(), 2u);
  EXPECT_EQ(badge(), 0);
}

TEST_F(CmFileLogTest, EventsWithoutALogOrWithBadFieldsChangeNothing) {
  // Created before the first event so that it catches the lines those events write.
  test_support::UiLog lines;
  event("transfer", job({{"connId", 4}}));
  EXPECT_TRUE(lines.contains("jobTable should not be null"));
  // Text where a number belongs is reported in the log, and no half-filled entry is left behind.
  // An event with an unknown kind, below, is dropped as well.
  event("transfer", job({{"totalSize", "many"}}));
  EXPECT_TRUE(lines.contains("onFileTransferLog:"));
  model().onFileTransferLog({{"name", "cm_file_transfer_log"}, {"other", "{}"}});
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(badge(), 0);
}

TEST_F(CmFileLogTest, TheCurrentLogIsTheSelectedClientsList) {
  settle([&] { return model().currentLogs.get() == model().logsByConnection.at(3); });
  // The pointers are compared, not the contents: the current log is the connection's own list, so
  // the entry added next shows up in it without selecting the client again.
  ASSERT_EQ(model().currentLogs.get(), model().logsByConnection.at(3));
  event("transfer", job({}));
  EXPECT_EQ(model().currentLogs.get()->size(), 1u);
}

}  // namespace
}  // namespace cm_test
