// The terminal model on the real emulator: its field readers, the output gate, the input queue and its
// ordered flush, bounded sends, replay suppression, fed slices with back-pressure, resizes and the open and
// close calls.
#include <QString>

#include "core_answers.h"
#include "engine/manual_clock.h"
#include "models/model.h"
#include "models/terminal_model.h"
#include "session_fixture.h"

using namespace session_test;
using kestrio::standin::Answer;
using kestrio::standin::Failure;
using kestrio::standin::Silence;

namespace {

class TerminalModelTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    control::script("session_open_terminal", Answer{nullptr});  // no shell behind these models
    session = newSession();
    model = std::make_shared<models::TerminalModel>(session, 3);
    session->registerTerminalModel(3, model);
  }
  void TearDown() override {
    model.reset();
    session.reset();
    SessionTest::TearDown();
  }
  // The extra keys are merged last, so a test can add a field to the event or override one of the
  // defaults.
  void opened(bool success = true, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json event = {{"type", "opened"}, {"terminal_id", 3}, {"success", success}, {"message", "m"}};
    event.update(extra);
    model->handleTerminalResponse(event);
  }
  // The payload travels as base64 because a JSON string has to be valid UTF-8, while pty output
  // may be any bytes, half a character included.
  void data(const std::string& text) {
    model->handleTerminalResponse(
        {{"type", "data"}, {"terminal_id", 3}, {"data", QByteArray::fromStdString(text).toBase64().toStdString()}});
  }
  // Every byte is a key press of its own, so typing "ab" gives two inputs, "a" and "b", and not
  // one. The cast keeps a byte above 0x7f from being sign-extended on its way to a code point.
  void type(const std::string& text) {
    for (char c : text) model->terminal.keyboardChar(static_cast<unsigned char>(c), VTERM_MOD_NONE);
  }
  // A call is recorded when it is made, so a send that the core never answers is listed here too.
  std::vector<std::string> sentInputs() {
    std::vector<std::string> texts;
    for (const nlohmann::json& args : argsOf("session_send_terminal_input")) texts.push_back(args[2].get<std::string>());
    return texts;
  }
  // The model counts the view as ready after a size and a finished frame. The ASSERT returns from
  // this helper only; the calling test goes on after a failure here.
  void makeViewReady() {
    model->terminal.resize(80, 24, 8, 16);
    model->terminal.endFrame();
    ASSERT_TRUE(model->viewReady());
  }
  std::shared_ptr<models::FFI> session;
  std::shared_ptr<models::TerminalModel> model;
};

TEST_F(TerminalModelTest, FieldReadersTakeNumbersAndNumericTextsAndLogTheRest) {
  struct Case {
    nlohmann::json value;  // null: the key is missing
    int64_t expected;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {3, 3, ""},
      {"3", 3, ""},
      {"3a", 0, "Failed to parse {} as integer: 3a. Expected a numeric string."},
      {nullptr, 0, "Event does not contain {}"},
      {true, 0, "Unexpected {} type: boolean, value: true. Expected int or String."},
  };
  for (const std::string key : {"terminal_id", "exit_code"}) {
    for (const Case& c : cases) {
      UiLog log;
      nlohmann::json event = nlohmann::json::object();
      // A null value leaves the key out altogether, so the fourth case covers a missing key and
      // not a key that holds null.
      if (!c.value.is_null()) event[key] = c.value;
      const int64_t read = key == "terminal_id" ? models::TerminalModel::getTerminalIdFromEvt(event)
                                                : models::TerminalModel::getExitCodeFromEvt(event);
      EXPECT_EQ(read, c.expected) << key << " " << c.value.dump();
      std::string line = c.logged;
      // Both readers share their messages apart from the field's name, which is put in for the
      // braces: "Failed to parse exit_code as integer: 3a." and so on. The first two cases have no
      // message, and for them the log is not looked at.
      if (auto at = line.find("{}"); at != std::string::npos) line.replace(at, 2, key);
      if (!line.empty()) EXPECT_TRUE(log.contains("[TerminalModel] " + line)) << line;
    }
  }
  // Texts are compared without regard to case, a text other than "true" counts as failure, and so
  // does a missing field.
  EXPECT_TRUE(models::TerminalModel::getSuccessFromEvt({{"success", "TRUE"}}));
  EXPECT_FALSE(models::TerminalModel::getSuccessFromEvt({{"success", "yes"}}));
  EXPECT_FALSE(models::TerminalModel::getSuccessFromEvt(nlohmann::json::object()));
}

TEST_F(TerminalModelTest, ClosedEventWritesTheExitCodeAndEndsTheTerminal) {
  // Without a ready view the exit line would be held back and the screen search below would find
  // nothing.
  makeViewReady();
  opened();
  bool closed = false;
  model->onTerminalClosed = [&] { closed = true; };
  // The id and the exit code come as texts here, so the event also passes through the numeric-text
  // branch of the field readers.
  model->handleTerminalResponse({{"type", "closed"}, {"terminal_id", "3"}, {"exit_code", "137"}});
  EXPECT_TRUE(closed);
  EXPECT_FALSE(model->opened());
  EXPECT_NE(model->terminal.screenText().find("Terminal closed with exit code: 137"), std::string::npos);
}

// The view never gets ready in this test, so everything written stays in the held chunks, where it
// can be counted.
TEST_F(TerminalModelTest, HeldOutputKeepsAtMostTheLimitNewestFirst) {
  const int limit = models::TerminalModel::kMaxBufferedChars;
  model->writeToTerminal("old");
  model->writeToTerminal(QString(limit, 'x'));
  EXPECT_EQ(model->outputChunks().size(), 1u) << "a chunk of the whole limit replaces what was held";
  EXPECT_EQ(model->bufferedChars(), limit);

  // Together the two chunks hold 2 * limit - 1 characters. The older one goes whole; it is not cut
  // down to the one character that would still fit.
  model->writeToTerminal(QString(limit - 1, 'y'));
  ASSERT_EQ(model->outputChunks().size(), 1u) << "the older chunk is trimmed, the newest kept";
  EXPECT_EQ(model->outputChunks()[0][0], 'y');
  EXPECT_EQ(model->bufferedChars(), limit - 1);

  model->dispose();
  auto fresh = std::make_shared<models::TerminalModel>(session, 4);
  fresh->writeToTerminal(QString(5000, 'a'));
  fresh->writeToTerminal(QString(5000, 'b'));
  // 5000 + 5000 = 10000 characters push out the first chunk only while the limit is below 10000,
  // so raising the limit to that or more breaks this expectation.
  ASSERT_EQ(fresh->outputChunks().size(), 1u);
  EXPECT_EQ(fresh->outputChunks()[0][0], 'b');
  EXPECT_EQ(fresh->bufferedChars(), 5000);
}

TEST_F(TerminalModelTest, HeldOutputReachesTheScreenOnceTheViewIsReady) {
  data("hello\r\n");
  EXPECT_EQ(model->terminal.screenText().find("hello"), std::string::npos);
  // The held chunks are written within this call: the checks that follow do not pump the loop
  // first.
  makeViewReady();
  EXPECT_TRUE(model->outputChunks().empty());
  EXPECT_NE(model->terminal.screenText().find("hello"), std::string::npos);
}

TEST_F(TerminalModelTest, InputBeforeOpenedIsSentInOrderAfterSuccessAndKeptAfterFailure) {
  type("ab");
  opened(false);
  // A failed open must leave the queue as it is, since a later open may still succeed and send it.
  EXPECT_EQ(model->inputQueue(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(sentInputs().empty());
  opened(true);
  // The terminal already counts as open here, so a model that sent new keys directly would let "c"
  // overtake "a" and "b".
  type("c");  // typed while the queue is still on its way
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentInputs().size() == 3; })) << sentInputs().size();
  EXPECT_EQ(sentInputs(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(model->inputQueue().empty());
}

TEST_F(TerminalModelTest, EmulatorAnswersInsideReplayAreNotSentLaterOnesAre) {
  makeViewReady();
  // The flag marks the next data event as a replay of old output. The test expects it to cover
  // that one event: the same query in a second event is answered.
  opened(true, {{"replay_terminal_output", true}});
  // This sequence asks the terminal for its cursor position, and the answer has the form ESC [ row
  // ; column R. A shell that did not ask just now would read such an answer as typed input.
  data("\x1b[6n");
  test_support::pumpFor(50ms);
  EXPECT_TRUE(sentInputs().empty()) << "the answer to the replayed query reached the shell";
  data("\x1b[6n");
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentInputs().size() == 1; }));
  // Only the start and the end of the answer are checked, as the row and column in between depend
  // on where the cursor stands.
  EXPECT_EQ(sentInputs()[0].substr(0, 2), "\x1b[");
  EXPECT_EQ(sentInputs()[0].back(), 'R');
}

TEST_F(TerminalModelTest, ResizesWithAZeroCellAreIgnoredAndOpenTerminalsAreResized) {
  int heard = 0;
  model->onViewResized = [&](int, int, int, int) { ++heard; };
  UiLog log;
  // Calls the handler directly, so that the zero pixel height reaches the model whatever the
  // emulator itself does with such a size.
  model->terminal.onResize(80, 24, 8, 0);
  EXPECT_EQ(heard, 0);
  EXPECT_TRUE(log.contains("[TerminalModel] Invalid terminal dimensions: 80x24 (pixel: 8x0)"));
  opened();
  model->terminal.resize(100, 30, 8.4, 15.6);
  EXPECT_EQ(heard, 1);
  ASSERT_TRUE(test_support::pumpUntil([] { return !argsOf("session_resize_terminal").empty(); }));
  // The core takes rows before columns, the reverse of resize: 100 columns by 30 rows arrive as
  // 30, 100.
  EXPECT_EQ(argsOf("session_resize_terminal")[0], nlohmann::json({uuidText(session->sessionId), 3, 30, 100}));
}

TEST_F(TerminalModelTest, OpenTerminalOnAnOpenModelActsOnlyWithForce) {
  opened();
  run(model->openTerminal());
  EXPECT_TRUE(argsOf("session_open_terminal").empty());
  run(model->openTerminal(true));
  ASSERT_EQ(argsOf("session_open_terminal").size(), 1u);
  // No size was set in this test, so 24 rows and 80 columns are what a model that has not been
  // laid out yet asks for.
  EXPECT_EQ(argsOf("session_open_terminal")[0], nlohmann::json({uuidText(session->sessionId), 3, 24, 80}));
}

TEST_F(TerminalModelTest, OpenTimeOutWritesItsLine) {
  control::script("session_open_terminal", Silence{});
  // The clock is in place before the open starts, so the five seconds pass by advance() and not in
  // real time.
  engine::ManualClock clock;
  UiLog log;
  // The model is passed as a parameter because a coroutine's frame keeps its parameters, whereas
  // captures would live in the lambda object, which is gone after this statement.
  auto opening = test_support::startTask(
      [](std::shared_ptr<models::TerminalModel> m) -> QCoro::Task<> { co_await m->openTerminal(); }(model));
  // 4999 ms must not end the call and one more millisecond must, which pins the bound at exactly 5
  // seconds.
  clock.advance(4999ms);
  EXPECT_FALSE(opening->ended);
  clock.advance(1ms);
  ASSERT_TRUE(test_support::pumpUntil([&] { return opening->ended; }));
  EXPECT_TRUE(log.contains("sessionOpenTerminal timed out after 5 seconds"));
  // The view is not ready, so the message is found among the held chunks and not on the screen.
  ASSERT_EQ(model->outputChunks().size(), 1u);
  EXPECT_EQ(model->outputChunks()[0], "Failed to open terminal: Connection timeout\r\n");
}

TEST_F(TerminalModelTest, AnUnansweredSendHoldsLaterKeysUntilItsLateAnswer) {
  // The first send is never answered by the script, and the sends after it are answered at once.
  control::scriptInTurn("session_send_terminal_input", {Silence{}, Answer{nullptr}});
  engine::ManualClock clock;
  UiLog log;
  opened();
  type("a");
  type("bcdef");
  test_support::pumpFor(20ms);
  EXPECT_EQ(sentInputs(), std::vector<std::string>{"a"}) << "later keys overtook the unanswered one";
  clock.advance(models::TerminalModel::kSendLimit);
  ASSERT_TRUE(test_support::pumpUntil([&] { return log.count("sessionSendTerminalInput timed out after 3 seconds") == 1; }));
  // A second full bound passes to show that the time-out is reported once and that it does not
  // release the waiting keys. Only the core's answer does, because the first key may still be on
  // its way.
  clock.advance(models::TerminalModel::kSendLimit);
  test_support::pumpFor(20ms);
  EXPECT_EQ(sentInputs(), std::vector<std::string>{"a"}) << "a send past its bound let later keys overtake it";
  EXPECT_EQ(log.count("sessionSendTerminalInput timed out after 3 seconds"), 1);

  const std::vector<kestrio::standin::RecordedCall> first = control::callsOf("session_send_terminal_input");
  ASSERT_TRUE(first.size() == 1 && first[0].port);
  ASSERT_TRUE(control::postToPort(*first[0].port, {0, nullptr}));  // the core answers late
  // One key sent before and five released by the late answer make six calls.
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentInputs().size() == 6; })) << sentInputs().size();
  EXPECT_EQ(sentInputs(), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
  EXPECT_EQ(model->terminal.screenText().find("Terminal error"), std::string::npos) << "the session is still there";
}

TEST_F(TerminalModelTest, InputPastWhatMayWaitIsRefusedWholeWithALine) {
  control::scriptInTurn("session_send_terminal_input", {Silence{}, Answer{nullptr}});
  makeViewReady();
  type("ab");  // before the terminal opened: queued, and counted
  opened();
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentInputs().size() == 1; }));
  const size_t limit = models::TerminalModel::kInputLimit;
  // The two keys still count while "a" is unanswered: 2 + (limit - 1) is one byte over the limit,
  // so the whole paste is refused and no part of it is queued.
  model->terminal.paste(std::string(limit - 1, 'x'));
  test_support::pumpFor(20ms);
  EXPECT_EQ(sentInputs(), std::vector<std::string>{"a"}) << "nothing goes before the unanswered send";
  const std::string screen = model->terminal.screenText();
  EXPECT_NE(screen.find("Terminal error: Input of " + std::to_string(limit - 1) + " bytes refused: 2 bytes still wait"),
            std::string::npos)
      << screen;
  // 2 + (limit - 2) is exactly the limit, so this one is taken. It would not fit if any of the
  // refused paste had stayed in the count.
  model->terminal.paste(std::string(limit - 2, 'y'));  // fits beside the two waiting keys
  ASSERT_TRUE(control::postToPort(*control::callsOf("session_send_terminal_input")[0].port, {0, nullptr}));
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentInputs().size() == 3; })) << sentInputs().size();
  EXPECT_EQ(sentInputs()[1], "b");
  EXPECT_EQ(sentInputs()[2], std::string(limit - 2, 'y')) << "a paste goes whole";
}

// Each event is read on its own from the pty: a character may end in the next one.
TEST_F(TerminalModelTest, CharactersSplitBetweenEventsAreDrawnWhole) {
  // UTF-8 characters of two, three and four bytes, which allow one, two and three inner split
  // points.
  const std::vector<std::string> characters = {"\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"};
  // With a ready view the pieces go on to the emulator, otherwise they are held first. The halves
  // have to be joined on both ways.
  for (const bool ready : {true, false}) {
    for (const std::string& character : characters) {
      for (size_t split = 1; split < character.size(); ++split) {
        SCOPED_TRACE(testing::Message() << "ready " << ready << ", " << character.size() << " bytes split after " << split);
        auto fresh = std::make_shared<models::TerminalModel>(session, 7);
        if (ready) {
          fresh->terminal.resize(80, 24, 8, 16);
          fresh->terminal.endFrame();
        }
        const std::string text = "<" + character + character + ">";
        // For the two-byte character the text has 1 + 2 + 2 + 1 = 6 bytes, and with split 1 the
        // first piece takes 1 + 2 + 1 = 4 of them. One whole character thus comes before the one
        // that is cut.
        for (const std::string& piece : {text.substr(0, 1 + character.size() + split), text.substr(1 + character.size() + split)}) {
          fresh->handleTerminalResponse({{"type", "data"}, {"terminal_id", 7},
                                         {"data", QByteArray::fromStdString(piece).toBase64().toStdString()}});
        }
        if (!ready) {
          fresh->terminal.resize(80, 24, 8, 16);
          fresh->terminal.endFrame();
        }
        ASSERT_TRUE(test_support::pumpUntil([&] { return fresh->unfedBytes() == 0; }));
        EXPECT_EQ(fresh->terminal.lineText(0), text);
      }
    }
  }
}

TEST_F(TerminalModelTest, AnsweredSendsLeaveNoTimerWaiting) {
  engine::ManualClock clock;
  opened();
  type("abcdefgh");
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentInputs().size() == 8; }));
  // The clock is never advanced, so a timer can leave the list only by being cancelled when its
  // send is answered.
  EXPECT_TRUE(test_support::pumpUntil([&] { return clock.pending() == 0; }, 2s))
      << clock.pending() << " timers of answered sends still wait for their bound";
}

TEST_F(TerminalModelTest, SendsFailingOnAClosedSessionSaySoOnceInTheTerminal) {
  control::script("session_send_terminal_input", Failure{"session", "no session", nullptr});
  makeViewReady();
  opened();
  type("a");
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentInputs().size() == 1; }));
  // Gives the failed answer time to come back. While the session is open, such a failure must not
  // be written to the terminal.
  test_support::pumpFor(20ms);
  EXPECT_EQ(model->terminal.screenText().find("Terminal error"), std::string::npos) << "the session is still open";
  session->closed = true;
  // Two keys fail after the session was marked closed, which is what makes a repeated message
  // possible.
  type("bc");
  ASSERT_TRUE(test_support::pumpUntil([&] { return sentInputs().size() == 3; }));
  test_support::pumpFor(20ms);
  core_answers::awaitCoreAnswers(window());  // both refusals are in
  EXPECT_TRUE(test_support::pumpUntil(
      [&] { return model->terminal.screenText().find("Terminal error: no session") != std::string::npos; }));
  const std::string screen = model->terminal.screenText();
  ASSERT_NE(screen.find("Terminal error: no session"), std::string::npos) << screen;
  // Searches on from just behind the start of the first message, so a second one would be found.
  EXPECT_EQ(screen.find("Terminal error", screen.find("Terminal error") + 1), std::string::npos) << "said more than once";
}

TEST_F(TerminalModelTest, AFloodIsFedInSlicesWithThePeerPausedUntilItIsTakenIn) {
  makeViewReady();
  opened();
  constexpr int kLines = 150000;  // "line N\r\n": about 1.8 MB, more than the high-water mark
  std::string chunk;
  for (int n = 1; n <= kLines; ++n) {
    chunk += "line " + std::to_string(n) + "\r\n";
    // Chunks end on a line boundary and the last, shorter one is flushed by the second condition,
    // which gives several hundred events. The loop is not pumped in between, so they all arrive in
    // one turn.
    if (chunk.size() >= 4096 || n == kLines) {
      data(chunk);
      chunk.clear();
    }
  }
  EXPECT_GT(model->unfedBytes(), models::TerminalModel::kHighWater) << "the whole flood was written in one turn";
  EXPECT_TRUE(model->outputPaused());
  const std::vector<nlohmann::json> paused = argsOf("session_pause_terminal_output");
  // Many events follow after the high-water mark was passed, yet the peer is asked to pause once.
  ASSERT_EQ(paused.size(), 1u);
  EXPECT_EQ(paused[0], nlohmann::json({uuidText(session->sessionId), 3, true}));

  ASSERT_TRUE(test_support::pumpUntil([&] { return model->unfedBytes() == 0; }, 60s));
  EXPECT_FALSE(model->outputPaused());
  EXPECT_EQ(argsOf("session_pause_terminal_output").back(), nlohmann::json({uuidText(session->sessionId), 3, false}));
  // Every line arrived, in order: the scrollback and the screen hold the newest ones one after another.
  const terminal::TerminalEmulator& screen = model->terminal;
  const int last = screen.totalLines() - 2;  // the cursor's empty line below the last one
  ASSERT_EQ(screen.lineText(last), "line " + std::to_string(kLines));
  for (int line = 0; line <= last; ++line) {
    ASSERT_EQ(screen.lineText(line), "line " + std::to_string(kLines - (last - line))) << line;
  }
}

// A peer read as fast as its shell writes sends a few bytes an event: the events' count, not their bytes,
// is what would hold the loop.
TEST_F(TerminalModelTest, ManySmallEventsInOneTurnPauseThePeerUntilALaterTurn) {
  makeViewReady();
  opened();
  // One event more than a turn accepts, each only a few bytes long.
  const int events = models::TerminalModel::kTurnEvents + 1;
  for (int n = 1; n <= events; ++n) data(std::to_string(n) + "\r\n");
  // The bytes are below even the low-water mark, so the pause can only come from the number of
  // events.
  EXPECT_LT(model->unfedBytes(), models::TerminalModel::kLowWater);
  EXPECT_TRUE(model->outputPaused()) << "a turn took any number of events";

  ASSERT_TRUE(test_support::pumpUntil([&] { return !model->outputPaused(); }));
  const std::string id = uuidText(session->sessionId);
  EXPECT_EQ(argsOf("session_pause_terminal_output"),
            (std::vector<nlohmann::json>{{id, 3, true}, {id, 3, false}}));
  const terminal::TerminalEmulator& screen = model->terminal;
  // More lines than events means that none of the numbers was pushed out, so number n stands at
  // index n - 1.
  ASSERT_GT(screen.totalLines(), events);
  for (int n = 1; n <= events; ++n) ASSERT_EQ(screen.lineText(n - 1), std::to_string(n)) << "every line, in order";
}

TEST_F(TerminalModelTest, CloseWithTheSessionGoneStillEndsClosedAndDisposeDropsListeners) {
  std::shared_ptr<models::FFI> other = newSession();
  auto orphan = std::make_shared<models::TerminalModel>(other, 5);
  orphan->handleTerminalResponse({{"type", "opened"}, {"terminal_id", 5}, {"success", true}});
  ASSERT_TRUE(orphan->opened());
  int heard = 0;
  // Listening starts after the opened event, so the count covers the close alone. The subscription
  // is held in a variable to last until the end of the test.
  engine::Subscription listening = orphan->listen([&] { ++heard; });
  // The test lets go of the session before the close. closeTerminal must cope without it and still
  // mark the model closed and tell its listeners once.
  other.reset();
  run(orphan->closeTerminal());
  EXPECT_FALSE(orphan->opened());
  EXPECT_EQ(heard, 1);

  orphan->dispose();
  orphan->handleTerminalResponse({{"type", "closed"}, {"terminal_id", 5}, {"exit_code", 0}});
  EXPECT_EQ(heard, 1) << "a disposed model still tells its listeners";
}

TEST_F(TerminalModelTest, CloseEndsClosedEvenWhenTheCoreFails) {
  control::script("session_close_terminal", Failure{"x", "no such terminal", nullptr});
  opened();
  UiLog log;
  // The refusal is logged and not passed on: whatever the core says, the model has to end up
  // closed.
  run(model->closeTerminal());
  EXPECT_FALSE(model->opened());
  EXPECT_TRUE(log.contains("[TerminalModel] Error calling sessionCloseTerminal: "));
}

}  // namespace
