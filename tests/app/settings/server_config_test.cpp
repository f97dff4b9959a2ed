/*
 * Tests how a server configuration becomes text and is read back, and how it is validated, saved
 * and imported. The text tests need no fixture; the saving tests run the coroutines through run
 * and then compare the error texts, the stored options and the recorded calls. Values are expected
 * to be validated before the first write, so a refused configuration leaves no main_set_option
 * call behind.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>

#include "common/common.h"
#include "models/global_ffi.h"
#include "common/server_config.h"
#include "common/widgets/dialog/server_settings_dialog.h"
#include "common/widgets/text_controller.h"
#include "engine/ui_tasks.h"
#include "models/ab_model.h"
#include "models/group_model.h"
#include "models/model.h"
#include "models/user_model.h"
#include "account_server.h"
#include "settings_fixture.h"

using namespace settings_test;
using common::ServerConfig;

namespace {

// A task that gives no value reads as T{}, which is false for a save, so T must be
// default-constructible.
template <typename T>
T run(QCoro::Task<T> task) {
  return test_support::runTask(std::move(task), &waitFor).value_or(T{});
}

// Needed beside the template, because a void task has no value for value_or to replace.
void run(QCoro::Task<> task) { test_support::runTask(std::move(task), &waitFor); }

// The fixed text pins the format itself. A round trip could not, since encode and decode might
// change together. The padding stands in front because the text is reversed.
TEST(ServerConfigText, EncodeGivesTheReversedUrlSafeBase64) {
  EXPECT_EQ(ServerConfig::make("a", "b", "c", "d").encode(),
            "=0nIkJiOikXZrJCLiMmI6ISawFmIsIiYiojI5FGblJnIsISYiojI0N3boJye");
}

TEST(ServerConfigText, DecodeUndoesEncodeAndReadsPlainJson) {
  for (const ServerConfig& config : {ServerConfig{"rs.example.net", "relay.example.net:21117", "https://api.example.net/a?b", "k/+=="},
                                     ServerConfig{"höst.example", "中继", "", "ключ"}, ServerConfig{}}) {
    auto decoded = ServerConfig::decode(config.encode());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, config);
  }
  // Keys absent from plain JSON become empty strings.
  auto plain = ServerConfig::decode(R"({"host":"only.example"})");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (ServerConfig{"only.example", "", "", ""}));
  // Missing padding and the standard alphabet are accepted.
  std::string text = ServerConfig{"a?>", "b", "c", "d"}.encode();
  while (!text.empty() && text.front() == '=') text.erase(0, 1);
  // At the start of a three-byte group the bytes of a?> make the sextets 24, 19, 60 and 62. The
  // URL-safe alphabet writes 62 as - and the standard one as +, so such text can tell the two
  // apart.
  for (char& ch : text) ch = ch == '-' ? '+' : ch == '_' ? '/' : ch;
  auto unpadded = ServerConfig::decode(text);
  ASSERT_TRUE(unpadded);
  EXPECT_EQ(unpadded->idServer, "a?>");
  EXPECT_FALSE(ServerConfig::decode("not a configuration"));
  EXPECT_FALSE(ServerConfig::decode(R"({"host":5})"));
  EXPECT_FALSE(ServerConfig::decode("[1,2]"));
}

class ServerSaveTest : public SettingsTest {};

// One bad value stops the whole save: the ID server given here is acceptable, yet it must not be
// stored either.
TEST_F(ServerSaveTest, InvalidApiServerStoresNothing) {
  auto w = toolkit_test::makeWindow();
  auto errors = std::make_shared<common::ServerErrors>();
  bool stored = run(common::setServerConfig(w->engine(), std::nullopt, errors, ServerConfig::make("rs.example.net/", "", "ftp://x", "")));
  EXPECT_FALSE(stored);
  EXPECT_EQ(errors->apiServer.get(), common::translate(w->engine(), "API Server") + ": " +
                                         common::translate(w->engine(), "invalid_http"));
  EXPECT_EQ(storedValue("2.toml", "custom-rendezvous-server"), std::nullopt);
  EXPECT_TRUE(control::callsOf("main_set_option").empty());
}

TEST_F(ServerSaveTest, InvalidIdServerShowsTheCoreError) {
  auto w = toolkit_test::makeWindow();
  auto errors = std::make_shared<common::ServerErrors>();
  EXPECT_FALSE(run(common::setServerConfig(w->engine(), std::nullopt, errors, ServerConfig::make("bad host", "", "", ""))));
  EXPECT_FALSE(errors->idServer.get().empty());
  EXPECT_TRUE(control::callsOf("main_set_option").empty());
}

TEST_F(ServerSaveTest, ValidValuesAreStoredInOrderWithoutOneTrailingSlash) {
  auto w = toolkit_test::makeWindow();
  auto errors = std::make_shared<common::ServerErrors>();
  EXPECT_TRUE(run(common::setServerConfig(w->engine(), std::nullopt, errors,
                                          ServerConfig::make(" rs.example.net/ ", "relay.example.net:21117", "https://api.example.net/", "KEY"))));
  EXPECT_EQ(storedValue("2.toml", "custom-rendezvous-server"), "rs.example.net");
  EXPECT_EQ(storedValue("2.toml", "relay-server"), "relay.example.net:21117");
  EXPECT_EQ(storedValue("2.toml", "api-server"), "https://api.example.net");
  EXPECT_EQ(storedValue("2.toml", "key"), "KEY");
  std::vector<std::string> keys;
  // The first value of a recorded call is the option's key, so the list shows the order of the
  // writes.
  for (auto& call : control::callsOf("main_set_option")) keys.push_back(call.values()[0].get<std::string>());
  EXPECT_EQ(keys, (std::vector<std::string>{"custom-rendezvous-server", "relay-server", "api-server", "key"}));
}

TEST_F(ServerSaveTest, ChangingTheApiServerSignsOutAtTheOldOne) {
  account_test::AccountServer old;
  auto w = toolkit_test::makeWindow();
  auto errors = std::make_shared<common::ServerErrors>();
  // The old address is stored while nobody is signed in. Saving it again must keep the user, and a
  // different one must sign the user out. The single log entry shows that the first two saves sent
  // nothing to the old server.
  run(common::setServerConfig(w->engine(), std::nullopt, errors, ServerConfig::make("", "", old.url(), "")));
  auto& user = *models::globalFFI(w->engine()).userModel;
  user.userName.set("alice");
  run(common::setServerConfig(w->engine(), std::nullopt, errors, ServerConfig::make("", "", old.url(), "")));
  EXPECT_EQ(user.userName.get(), "alice");
  run(common::setServerConfig(w->engine(), std::nullopt, errors, ServerConfig::make("", "", "https://new.example", "")));
  ASSERT_TRUE(waitFor([&] { return user.userName.get().empty(); }));
  const auto log = old.http().log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].target, "/api/logout");
}

TEST_F(ServerSaveTest, ImportOfSpacesOrOfATextWithoutIdServerLeavesTheFields) {
  auto w = toolkit_test::makeWindow();
  auto errors = std::make_shared<common::ServerErrors>();
  common::ServerFields fields = {std::make_shared<common::TextController>("keep"), std::make_shared<common::TextController>(),
                                 std::make_shared<common::TextController>(), std::make_shared<common::TextController>()};
  // Neither of the first two texts may change a field. The second carries a relay but no ID
  // server, and field 1, the relay, must stay empty as well, so nothing is taken over in part.
  QApplication::clipboard()->setText("   ");
  run(common::importConfig(w->engine(), fields, errors));
  QApplication::clipboard()->setText(QString::fromStdString(ServerConfig::make("", "r.example", "", "").encode()));
  run(common::importConfig(w->engine(), fields, errors));
  EXPECT_EQ(fields[0]->text(), "keep");
  EXPECT_EQ(fields[1]->text(), "");
  // A usable import fills the fields and saves in one go, as the stored option shows.
  QApplication::clipboard()->setText(QString::fromStdString(ServerConfig::make("id.example/", "", "", "k").encode()));
  run(common::importConfig(w->engine(), fields, errors));
  EXPECT_EQ(fields[0]->text(), "id.example");
  EXPECT_EQ(storedValue("2.toml", "custom-rendezvous-server"), "id.example");
}

}  // namespace
