// The host model: event sequences, the connection-manager window's polls, the password model and the poll's end
// with its session.
#include <gtest/gtest.h>

#include "engine/manual_clock.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "libkestrio/option_store.h"
#include "models/server_model.h"
#include "utils/launch_state.h"
#include "session_fixture.h"

namespace session_test {
namespace {

using models::Client;
using models::ServerModel;
namespace standin = kestrio::standin;

// Builds a client as JSON text. An empty name becomes "name" plus the id, so id 2 gives "name2".
// The keys is_terminal and avatar are left out on purpose of the defaults test below, which
// expects fromJson to fill them in.
std::string clientText(int id, const std::string& peer, bool authorized, bool privacy = false,
                       const std::string& name = "") {
  nlohmann::ordered_json j = {{"id", id},
                              {"authorized", authorized},
                              {"is_file_transfer", false},
                              {"is_view_camera", false},
                              {"port_forward", ""},
                              {"name", name.empty() ? "name" + std::to_string(id) : name},
                              {"peer_id", peer},
                              {"keyboard", true},
                              {"clipboard", true},
                              {"audio", true},
                              {"file", true},
                              {"restart", true},
                              {"recording", true},
                              {"block_input", true},
                              {"privacy_mode", privacy},
                              {"disconnected", false},
                              {"from_switch", false},
                              {"in_voice_call", false},
                              {"incoming_voice_call", false}};
  return j.dump();
}

// One event to feed to the model; kind decides whether addConnection or onClientRemove receives
// it.
struct Step {
  enum Kind { add, remove } kind;
  nlohmann::json event;
};
Step add(int id, const std::string& peer, bool authorized, bool privacy = false, const std::string& name = "") {
  // The client goes in as a string of JSON under "client", not as a nested object, so the model
  // has to parse it a second time.
  return {Step::add, {{"client", clientText(id, peer, authorized, privacy, name)}}};
}
// Both the id and the close value are texts in this event. A number for the id would be a
// different shape from the one these tests exercise.
Step remove(int id, const std::string& close) {
  return {Step::remove, {{"id", std::to_string(id)}, {"close", close}}};
}

// The part of a client that the sequences compare. The defaulted equality covers all five fields,
// so a field added here takes part in the comparison at once.
struct Listed {
  int id;
  bool authorized;
  bool privacy;
  bool disconnected;
  std::string name;
  bool operator==(const Listed&) const = default;
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<Listed> clients;  // the tabs follow them, keyed by id
  // Index of the selected tab, not a client id. It is checked only when the case expects at least
  // one client.
  int selected;
};
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

class ServerModelTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // Time moves only when a test advances this clock, so the model's timed polls cannot slip in
    // between the polls a test makes by hand.
    clock = std::make_unique<engine::ManualClock>();
  }
  void TearDown() override {
    // The options on file outlive the test.
    for (const char* key : {"temporary-password-length", "approve-mode", "verification-method", "stop-service"}) {
      // Writing an empty text puts the option back to unset. A test that writes another global
      // option must add its key to this list, or the value leaks into later tests.
      standin::writeOption(standin::OptionStore::Global, key, "");
    }
    clock.reset();
    SessionTest::TearDown();
  }
  std::unique_ptr<engine::ManualClock> clock;
};

// ServerModelTest is an ordinary fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class ServerModelSequences : public ServerModelTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(ServerModelSequences, ListAndTabsFollowTheEvents) {
  auto session = newSession();
  ServerModel& model = *session->serverModel;
  // Holding this shared pointer keeps the first client alive to the end, so a replacement object
  // cannot turn up at the same address and pass for the original.
  std::shared_ptr<Client> first;
  for (const Step& step : GetParam().steps) {
    if (step.kind == Step::add) {
      model.addConnection(step.event);
    } else {
      model.onClientRemove(step.event);
    }
    if (!first && !model.clients.empty()) first = model.clients.front();
  }
  std::vector<Listed> listed;
  std::vector<std::string> keys, expectedKeys;
  for (const auto& c : model.clients) listed.push_back({c->id, c->authorized, c->privacyMode, c->disconnected, c->name});
  for (const auto& tab : model.tabController->state.get().tabs) keys.push_back(tab.key);
  for (const auto& c : GetParam().clients) expectedKeys.push_back(std::to_string(c.id));
  EXPECT_EQ(listed, GetParam().clients);
  EXPECT_EQ(keys, expectedKeys);
  // The list and the tab keys are compared in order, so a client that moves fails the case even if
  // the set of ids is right.
  if (!GetParam().clients.empty()) EXPECT_EQ(model.tabController->state.get().selected, GetParam().selected);
  // The identity check belongs to this one case and is picked by its name; renaming the case
  // without this line would silently drop the check.
  if (std::string(GetParam().name) == "AuthorisationKeepsTheListedObjectAndSelectsItsTab") {
    EXPECT_EQ(model.clients.front(), first);
  }
}

// The reconnect case, step by step: clients 1 and 2 are added, closing 1 with "false" leaves it
// listed as disconnected, and client 3 from the same peer p1 then drops 1 and goes to the end.
// That leaves 2 and 3 with index 1 selected. A close of exactly "true" removes a client; "false"
// and "no" just mark it. A repeated add for a listed id keeps the old name, even when the event
// carries "other".
INSTANTIATE_TEST_SUITE_P(
    Events, ServerModelSequences,
    testing::Values(
        SequenceCase{"AuthorisationKeepsTheListedObjectAndSelectsItsTab",
                     {add(1, "p1", false), add(2, "p2", false), add(1, "p1", true, true)},
                     {{1, true, true, false, "name1"}, {2, false, false, false, "name2"}},
                     0},
        SequenceCase{"SecondAuthorisationChangesOnlyPrivacy",
                     {add(1, "p1", true), add(1, "p1", true, true, "other")},
                     {{1, true, true, false, "name1"}},
                     0},
        SequenceCase{"ListedLoginRequestOnlyUpdatesPrivacy",
                     {add(1, "p1", false), add(1, "p1", false, true, "other")},
                     {{1, false, true, false, "name1"}},
                     0},
        SequenceCase{"ReconnectReplacesTheDisconnectedTab",
                     {add(1, "p1", true), add(2, "p2", true), remove(1, "false"), add(3, "p1", true)},
                     {{2, true, false, false, "name2"}, {3, true, false, false, "name3"}},
                     1},
        SequenceCase{"CloseTrueRemoves", {add(1, "p1", true), add(2, "p2", true), remove(1, "true")},
                     {{2, true, false, false, "name2"}}, 0},
        SequenceCase{"OtherCloseMarksDisconnected", {add(1, "p1", true), remove(1, "no")},
                     {{1, true, false, true, "name1"}}, 0},
        SequenceCase{"UnknownIdChangesNothing", {add(1, "p1", true), remove(9, "true")},
                     {{1, true, false, false, "name1"}}, 0},
        SequenceCase{"MalformedEventsChangeNothing",
                     {add(1, "p1", true), Step{Step::add, {{"client", "{\"id\": 2}"}}},
                      Step{Step::remove, {{"id", "x"}, {"close", "true"}}}},
                     {{1, true, false, false, "name1"}},
                     0}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST_F(ServerModelTest, MalformedEventsAreLogged) {
  UiLog log;
  auto session = newSession();
  // Three ways to be malformed: a client that lacks nearly all its keys, an id that is not a
  // number, and an array where an object is expected. None may throw out of the model; each leaves
  // its own message in the log.
  session->serverModel->addConnection({{"client", "{\"id\": 2}"}});
  session->serverModel->onClientRemove({{"id", "x"}});
  session->serverModel->updateVoiceCallState({{"client", "[]"}});
  EXPECT_TRUE(log.contains("Failed to call loginRequest,error:"));
  EXPECT_TRUE(log.contains("onClientRemove failed,error:"));
  EXPECT_TRUE(log.contains("updateVoiceCallState failed: "));
}

TEST_F(ServerModelTest, ClientJsonKeepsTheKeyOrderAndTheDefaults) {
  auto client = Client::fromJson(nlohmann::json::parse(clientText(7, "p", true)));
  nlohmann::ordered_json out = client->toJson();
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  // toJson must return an ordered_json for this to hold, because plain nlohmann::json sorts its
  // keys. The list has two more keys than clientText writes: is_terminal and avatar.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "authorized", "is_file_transfer", "is_view_camera", "is_terminal",
                                            "port_forward", "name", "avatar", "peer_id", "keyboard", "clipboard",
                                            "audio", "file", "restart", "recording", "block_input", "privacy_mode",
                                            "disconnected", "from_switch", "in_voice_call", "incoming_voice_call"}));
  EXPECT_EQ(out["is_terminal"], false);
  EXPECT_EQ(out["avatar"], "");
  EXPECT_EQ(client->type(), models::ClientType::remote);
  auto json = nlohmann::json::parse(clientText(7, "p", true));
  // The fields pile up in the same object and are not cleared, so the results give the precedence:
  // file transfer over terminal, terminal over port forward. A client with none of them is remote.
  json["port_forward"] = "host:22";
  EXPECT_EQ(Client::fromJson(json)->type(), models::ClientType::portForward);
  json["is_terminal"] = true;
  EXPECT_EQ(Client::fromJson(json)->type(), models::ClientType::terminal);
  json["is_file_transfer"] = true;
  EXPECT_EQ(Client::fromJson(json)->type(), models::ClientType::file);
  // A text where a bool belongs is not converted; nlohmann::json throws, and fromJson lets the
  // exception through to its caller.
  json["keyboard"] = "yes";
  EXPECT_THROW(Client::fromJson(json), nlohmann::json::exception);
  EXPECT_EQ(models::server_model::getLoginDialogTag(42), "LOGIN42");
}

TEST_F(ServerModelTest, GettersFallBackForUnknownTexts) {
  auto session = newSession();
  ServerModel& model = *session->serverModel;
  EXPECT_EQ(model.verificationMethod(), "use-both-passwords");
  EXPECT_EQ(model.temporaryPasswordLength(), "6");
  // The stored fields hold the text as read, and the getters interpret it on each call. That is
  // why an unknown "other" or "7" can be stored and still read as "use-both-passwords" and "6".
  model.storedVerificationMethod = "use-permanent-password";
  model.storedTemporaryPasswordLength = "10";
  EXPECT_EQ(model.verificationMethod(), "use-permanent-password");
  EXPECT_EQ(model.temporaryPasswordLength(), "10");
  model.storedVerificationMethod = "other";
  model.storedTemporaryPasswordLength = "7";
  EXPECT_EQ(model.verificationMethod(), "use-both-passwords");
  EXPECT_EQ(model.temporaryPasswordLength(), "6");
}

TEST_F(ServerModelTest, ThirteenthEmptyPollClosesTheConnectionManager) {
  // Set before the session is made, so the model already sees a connection-manager window when the
  // polls run.
  utils::launchState(window()).currentDesktopType = consts::DesktopType::cm;
  std::vector<std::string> windowCalls;
  engine::MethodChannel(window().messenger().host(), engine::channels::kWindowManager)
      .setMethodCallHandler([&](const engine::MethodCall& call, engine::MethodResult result) {
        // Records the window calls and answers them with success, so a caller waiting for the
        // reply goes on and the "close" calls can be counted.
        windowCalls.push_back(call.method);
        result.success();
      });
  auto session = newSession();
  // No client is ever added, so each poll counts as an idle round. After 12 the count stands at 12
  // with no close; the next poll crosses the limit.
  for (int poll = 1; poll <= 12; ++poll) run(session->serverModel->poll());
  EXPECT_EQ(std::count(windowCalls.begin(), windowCalls.end(), "close"), 0);
  EXPECT_EQ(session->serverModel->idleRounds, 12);
  run(session->serverModel->poll());
  EXPECT_EQ(std::count(windowCalls.begin(), windowCalls.end(), "close"), 1);
}

TEST_F(ServerModelTest, LengthChangeRenewsThePasswordOnlyAfterTheFirstRead) {
  auto session = newSession();
  ServerModel& model = *session->serverModel;
  standin::writeOption(standin::OptionStore::Global, "temporary-password-length", "8");
  run(model.updatePasswordModel());
  EXPECT_EQ(model.storedTemporaryPasswordLength, "8");
  // The first read takes the length over without asking for a new password, although it differs
  // from what the model held before.
  EXPECT_TRUE(argsOf("main_update_temporary_password").empty());
  standin::writeOption(standin::OptionStore::Global, "temporary-password-length", "10");
  run(model.updatePasswordModel());
  // The request can arrive after updatePasswordModel has finished, so the test pumps events until
  // it is seen. The change from "8" to "10" must lead to exactly one.
  EXPECT_TRUE(test_support::pumpUntil([] { return argsOf("main_update_temporary_password").size() == 1; }));
  EXPECT_EQ(model.storedTemporaryPasswordLength, "10");
}

TEST_F(ServerModelTest, PasswordFieldShowsADashWhenTheOneTimePasswordIsNotUsed) {
  auto session = newSession();
  ServerModel& model = *session->serverModel;
  control::script("main_get_temporary_password", kestrio::standin::Answer{"abc123"});
  run(model.updatePasswordModel());
  EXPECT_EQ(model.passwordField->text(), "abc123");
  // Each option is tried alone and cleared again before the next, so the dash can come from that
  // option only. Seeing "abc123" return also shows that the dash does not stick.
  for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"approve-mode", "click"}, {"verification-method", "use-permanent-password"}, {"stop-service", "Y"}}) {
    standin::writeOption(standin::OptionStore::Global, key, value);
    run(model.updatePasswordModel());
    EXPECT_EQ(model.passwordField->text(), "-") << key;
    standin::writeOption(standin::OptionStore::Global, key, "");
    run(model.updatePasswordModel());
    EXPECT_EQ(model.passwordField->text(), "abc123") << key;
  }
}

TEST_F(ServerModelTest, AClosedSessionPollsNoMore) {
  auto session = newSession();
  const std::string status = "main_get_connect_status";
  // Shows first that polling works at all; without this the silence after the close would prove
  // nothing.
  clock->advance(std::chrono::milliseconds(500));
  EXPECT_TRUE(test_support::pumpUntil([&] { return !argsOf(status).empty(); }));
  run(session->close());
  clock->advance(std::chrono::milliseconds(500));  // the tick that sees the session closed
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(session->serverModel->polling());
  // Counted after the tick that noticed the close, since a call may still belong to that tick. The
  // next 2000 ms are four times the step that brought a poll before, and the count must not move.
  const size_t before = argsOf(status).size();
  clock->advance(std::chrono::milliseconds(2000));
  test_support::pumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(argsOf(status).size(), before);
}

}  // namespace
}  // namespace session_test
