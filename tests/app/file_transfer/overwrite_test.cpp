// Overwrite questions of a send of three files that each meet an existing target.
#include "common/widgets/dialog/file_dialogs.h"
#include "models/job_state.h"
#include "file_transfer_fixture.h"

namespace file_transfer_test {
namespace {

using models::JobState;

// Gives both sides the same three names with different contents, "new a.txt" here and "old a.txt"
// there, so reading a remote file tells whether it was replaced. The files exist before the
// session opens, so the first listings already hold them.
class OverwriteTest : public FileTransferTest {
 protected:
  void SetUp() override {
    FileTransferTest::SetUp();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
      write_file(localDir() / name, std::string("new ") + name);
      write_file(remoteDir() / name, std::string("old ") + name);
    }
    openSession();
    refreshPane(local());
  }
  void sendThree() { send(local(), {"a.txt", "b.txt", "c.txt"}); }
  // Waits for an open question and returns it. On a timeout the failure is recorded and null comes
  // back, which click and tick turn into a failure of their own.
  QWidget* waitQuestion() {
    EXPECT_TRUE(test_support::pumpUntil([&] { return dialog("overwriteQuestion") != nullptr; }, 5s)) << "no question";
    return dialog("overwriteQuestion");
  }
  std::string remoteText(const char* name) { return read_file(remoteDir() / name); }
  // The recorded arguments of each answer sent to the core: index 2 is the file number, 3 the
  // overwrite choice and 4 whether to remember it.
  std::vector<nlohmann::json> answers() { return session_test::argsOf("session_set_confirm_override_file"); }
};

TEST_F(OverwriteTest, TheQuestionShowsItsTextsAndButtonsAndOkForAllReplacesEveryFile) {
  UiLog log;
  sendThree();
  QWidget* question = waitQuestion();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(buttonTexts(question), (QStringList{qtr("Cancel"), qtr("Skip"), qtr("OK")}));
  EXPECT_EQ(question->width(), dialog::kFileQuestionWidth);
  // The three files are sent as separate jobs and any of them may ask first, so one path out of
  // three is enough.
  EXPECT_TRUE(shows(QString::fromStdString((remoteDir() / "a.txt").string())) ||
              shows(QString::fromStdString((remoteDir() / "b.txt").string())) ||
              shows(QString::fromStdString((remoteDir() / "c.txt").string())))
      << "the path of the file in question";
  for (const std::string& text : {tr("Overwrite"), tr("This file exists, skip or overwrite this file?"),
                                  tr("Do this for all conflicts")}) {
    // The last of these texts belongs to the check box, so the box's own text is accepted where
    // shows() does not find it.
    EXPECT_TRUE(shows(QString::fromStdString(text)) ||
                question->findChild<QCheckBox*>("forAll")->text() == QString::fromStdString(text))
        << text;
  }
  tick(question);
  click(question, "OK");
  ASSERT_TRUE(allJobsEnded());
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(remoteText(name), std::string("new ") + name);
  EXPECT_EQ(log.count("This file exists"), 0);
  ASSERT_FALSE(answers().empty());
  // How many answers go out is left open; what matters is that each one carries both choices.
  for (const nlohmann::json& a : answers()) {
    EXPECT_EQ(a[3], true) << "overwrite";
    EXPECT_EQ(a[4], true) << "remember";
  }
  EXPECT_EQ(dialogCount("overwriteQuestion"), 0);
}

TEST_F(OverwriteTest, SkipForAllLeavesEveryTarget) {
  sendThree();
  QWidget* question = waitQuestion();
  tick(question);
  click(question, "Skip");
  ASSERT_TRUE(allJobsEnded());
  EXPECT_EQ(dialogCount("overwriteQuestion"), 0);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(remoteText(name), std::string("old ") + name);
  // allJobsEnded takes done and error alike, so the row texts are what tells a skip from another
  // ending.
  EXPECT_EQ(jobDisplays(), (std::vector<std::string>(3, tr("Skipped"))));
}

TEST_F(OverwriteTest, CancelEndsTheWholeSendAndLaterQuestionsAreInactive) {
  UiLog log;
  sendThree();
  QWidget* question = waitQuestion();
  // One question is open and two are queued. Cancelling only after both have arrived makes sure
  // that they meet jobs which are already cancelled, which gives the two log lines awaited below.
  ASSERT_TRUE(test_support::pumpUntil([&] { return files().evtLoop.events.size() == 2; }))
      << "the other questions wait while the dialog is open";
  EXPECT_EQ(dialogCount("overwriteQuestion"), 1);
  click(question, "Cancel");
  ASSERT_TRUE(test_support::pumpUntil([&] { return log.count("Ignore override confirm for inactive job: ") == 2; }));
  EXPECT_EQ(jobDisplays(), (std::vector<std::string>(3, tr("Cancel"))));
  EXPECT_EQ(session_test::argsOf("session_cancel_job").size(), 3u);
  EXPECT_TRUE(answers().empty());
  // A late write cannot be waited for, so the loop runs a little longer before the remote files
  // are compared.
  test_support::pumpFor(100ms);
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_EQ(remoteText(name), std::string("old ") + name);
  EXPECT_EQ(paths_below(remoteDir()), (std::set<std::string>{"a.txt", "b.txt", "c.txt"})) << "no temporary file";
}

TEST_F(OverwriteTest, ASecondSendAsksAgainAndEachQuestionWaitsForTheOpenOne) {
  send(local(), {"a.txt"});
  QWidget* first = waitQuestion();
  // The tick covers the batch of this send alone; the send of b.txt and c.txt below must ask
  // afresh.
  tick(first);
  click(first, "OK");
  ASSERT_TRUE(allJobsEnded());
  send(local(), {"b.txt", "c.txt"});
  QWidget* second = waitQuestion();
  ASSERT_NE(second, nullptr) << "another batch asks again";
  ASSERT_TRUE(test_support::pumpUntil([&] { return files().evtLoop.events.size() == 1; }))
      << "the other question waits while this one is open";
  EXPECT_EQ(dialogCount("overwriteQuestion"), 1);
  const std::string b = (remoteDir() / "b.txt").string(), c = (remoteDir() / "c.txt").string();
  // Either file may ask first. If the open question names b.txt, the one to wait for names c.txt,
  // and the other way round.
  const std::string next = shows(QString::fromStdString(b)) ? c : b;
  // Answered without the tick, so the choice is not carried over and the second file needs its own
  // question.
  click(second, "OK");
  ASSERT_TRUE(test_support::pumpUntil([&] { return shows(QString::fromStdString(next)); }))
      << "the waiting question comes next";
  click(dialog("overwriteQuestion"), "OK");
  ASSERT_TRUE(allJobsEnded());
  EXPECT_EQ(remoteText("b.txt"), "new b.txt");
  EXPECT_EQ(remoteText("c.txt"), "new c.txt");
}

TEST_F(OverwriteTest, AQuestionWithoutANumericIdShowsNothing) {
  UiLog log;
  dispatch(*session_, {{"name", "override_file_confirm"}, {"id", "x1"}, {"file_num", "0"}, {"read_path", "/p"},
                       {"is_identical", "false"}, {"is_upload", "true"}});
  // That no dialog opens can only be seen by letting time pass, so this is a fixed pause and not a
  // wait for a condition.
  test_support::pumpFor(250ms);
  EXPECT_EQ(dialog("overwriteQuestion"), nullptr);
  EXPECT_TRUE(log.contains("Ignore stale override confirm event: "));
}

TEST_F(OverwriteTest, AQuestionThatCannotBeAnsweredIsDroppedAndTheQueueGoesOn) {
  // No send created job 77, so it is registered as a batch of its own before the questions name
  // it.
  jobs().registerTransferConflictBatch({77});
  UiLog log;
  // The text "zero" is not a number, so no answer can be built for this question. The failure must
  // be logged without stopping the queue, which holds the question for "/next".
  dispatch(*session_, {{"name", "override_file_confirm"}, {"id", "77"}, {"file_num", "zero"}, {"read_path", "/bad"}});
  dispatch(*session_, {{"name", "override_file_confirm"}, {"id", "77"}, {"file_num", "1"}, {"read_path", "/next"}});
  click(waitQuestion(), "OK");
  ASSERT_TRUE(test_support::pumpUntil([&] { return shows("/next"); })) << "the next question is asked";
  EXPECT_TRUE(log.contains("Failed to handle the overwrite question"));
  click(dialog("overwriteQuestion"), "OK");
  // One answer goes out for the two questions, and its file number 1 shows that it belongs to the
  // second.
  ASSERT_TRUE(test_support::pumpUntil([&] { return answers().size() == 1; }));
  EXPECT_EQ(answers()[0][2], 1);
}

}  // namespace
}  // namespace file_transfer_test
