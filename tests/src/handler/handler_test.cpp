/*
 * Checks the IPC handler's replies and side effects, mostly over a real socket, with a few helpers
 * called directly. The endpoint runs on a thread of the test's own process, so a test can set up
 * and inspect the same global state that the handler uses. Some messages get no reply; a query
 * sent after them on the same connection serves as a barrier, because its answer shows that the
 * earlier messages have been dealt with. Effects that come after a reply are polled for instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/hwcodec/hwcodec_store.h"
#include "config/local_settings_options.h"
#include "config/options.h"
#include "config/password.h"
#include "config/paths.h"
#include "config/proxy.h"
#include "config/record_fields.h"
#include "config/rendezvous.h"
#include "config/settings_maps.h"
#include "handler_endpoint.h"
#include "ipc/handle_data.h"
#include "ipc/handler_input_times.h"
#include "ipc/handler_queries.h"
#include "ipc/handler_uuid.h"
#include "password_security/temporary_password.h"
#include "server/connection_registry.h"
#include "server/ipv6_test.h"
#include "server/restart_signals.h"
#include "server/switch_sides.h"
#include "support/wait.h"
#include "test_support.h"

namespace libkestrio::ipc {
namespace {

using config_test::LogCapture;
using config_test::run_in_child;
using config_test::TempHome;
using handler_test::Client;
using handler_test::HandlerEndpoint;
using norvane_test::eventually;
using namespace std::chrono_literals;
namespace config = tov_common::config;

// Runs body in a fresh process with its own HOME, application name and endpoint.
void with_endpoint(const std::function<void(Client&)>& body) {
  // The application name must be set before the endpoint is built, since the socket path is
  // derived from it. Destruction runs in reverse: the client closes first, then the endpoint's
  // thread stops, and the temporary home goes last.
  run_in_child([&] {
    TempHome home;
    config::set_app_name(handler_test::unique_app_name());
    config_test::use_test_machine_id();
    HandlerEndpoint endpoint;
    Client client(endpoint.path());
    body(client);
  });
}


// Unwraps a reply of the expected type. A missing or different reply is recorded as a failure and
// gives a default T, so the caller can go on; as that default may equal the value the caller
// expects, these checks are what reveals the missing reply.
template <typename T>
T answer_of(std::optional<Data> reply) {
  EXPECT_TRUE(reply) << "no reply";
  if (!reply) return T{};
  EXPECT_TRUE(std::holds_alternative<T>(*reply)) << "reply " << data_variant_name(*reply);
  return std::holds_alternative<T>(*reply) ? std::get<T>(*reply) : T{};
}

TEST(HandlerQueries, StatusQueriesAnswerFromTheStoreAndTheProcess) {
  with_endpoint([](Client& client) {
    record_click_time(11);
    record_mouse_move_time(12);
    // Two of the three entries have 0 as their second number, and those are the ones the expected
    // count of 2 covers.
    server::set_connections({{1, 0}, {2, 3}, {3, 0}});
    server::set_control_permissions({{1, 2}, {2, 1}});
    config::set_nat_type(2);
    EXPECT_EQ(answer_of<data::ClickTime>(client.ask(data::ClickTime{})).value, 11);
    // The query carries 5 but the answer must be the recorded 12, so a handler that echoed the
    // request would fail. The permission query below, sent with true and answered with false,
    // works the same way.
    EXPECT_EQ(answer_of<data::MouseMoveTime>(client.ask(data::MouseMoveTime{5})).value, 12);
    EXPECT_EQ(answer_of<data::VideoConnCount>(client.ask(data::VideoConnCount{})).value, 2u);
    EXPECT_EQ(answer_of<data::ControlPermissionsRemoteModify>(
                  client.ask(data::ControlPermissionsRemoteModify{true}))
                  .value,
              false);
    EXPECT_EQ(answer_of<data::NatType>(client.ask(data::NatType{})).value, 2);
    EXPECT_EQ(answer_of<data::OnlineStatus>(client.ask(data::OnlineStatus{})).value,
              std::pair(std::int64_t{0}, false));
    const auto info = answer_of<data::SystemInfo>(client.ask(data::SystemInfo{})).value;
    EXPECT_EQ(info, "log_path: " + config::log_dir().string() +
                        ", config: " + config::config_file_path("").string() + ", username: root");
  });
}

TEST(HandlerQueries, OptionsProxyAndWebsocketQueries) {
  with_endpoint([](Client& client) {
    config::store_option("enable-audio", "N");
    EXPECT_EQ(answer_of<data::Options>(client.ask(data::Options{})).value, config::get_options());
    EXPECT_EQ(answer_of<data::Socks>(client.ask(data::Socks{})).value, std::nullopt);
    config::set_socks(config::Socks5Server{"127.0.0.1:1080", "user", "secret"});
    config::store_option("allow-websocket", "Y");
    EXPECT_EQ(answer_of<data::Socks>(client.ask(data::Socks{})).value, config::get_socks());
    const auto socks_ws = answer_of<data::SocksWs>(client.ask(data::SocksWs{})).value;
    // ASSERT leaves the lambda here, which keeps the lines below from dereferencing an empty
    // optional.
    ASSERT_TRUE(socks_ws);
    EXPECT_EQ(socks_ws->first, config::get_socks());
    EXPECT_EQ(socks_ws->second, "Y");
  });
}

TEST(HandlerQueries, ConfirmedKeyOnlyWhileTheKeyIsConfirmed) {
  with_endpoint([](Client& client) {
    // An unconfirmed key is still answered, but with an empty value, so the asking side does not
    // have to wait for a time-out.
    EXPECT_EQ(answer_of<data::ConfirmedKey>(client.ask(data::ConfirmedKey{})).value, std::nullopt);
    config::set_key_confirmed(true);
    const auto pair = answer_of<data::ConfirmedKey>(client.ask(data::ConfirmedKey{})).value;
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first.size(), 64u);
    EXPECT_EQ(pair->second.size(), 32u);
    const auto fingerprint =
        answer_of<data::Config>(client.ask(data::Config{"fingerprint", std::nullopt})).value;
    ASSERT_TRUE(fingerprint);
    // The fingerprint has 16 groups of four characters with 15 separators between them, 79
    // characters in all.
    EXPECT_EQ(fingerprint->size(), 16u * 4 + 15);
  });
}

TEST(HandlerConfig, QueriesAnswerByKeyAndNoneForOthers) {
  with_endpoint([](Client& client) {
    auto query = [&](const std::string& key) {
      return answer_of<data::Config>(client.ask(data::Config{key, std::nullopt}));
    };
    const auto id = query("id");
    EXPECT_EQ(id.name, "id");
    EXPECT_EQ(id.value, config::get_id());
    EXPECT_FALSE(id.value->empty());
    // No key has been confirmed in this fresh process, so the fingerprint is answered without a
    // value.
    EXPECT_EQ(query("fingerprint").value, std::nullopt);
    EXPECT_EQ(query("temporary-password").value,
              tov_common::password_security::temporary_password());
    EXPECT_EQ(query("permanent-password-set").value, "N");
    EXPECT_EQ(query("voice-call-input").value, std::nullopt);
    // The answer joins the current server and the first entry of the server list with a comma.
    EXPECT_EQ(query("rendezvous_server").value,
              config::get_rendezvous_server() + "," + config::get_rendezvous_servers().front());
    EXPECT_EQ(query("no-such-key").value, std::nullopt);
    // This process's application name is not the stock one, so hide_cm is answered.
    EXPECT_EQ(query("hide_cm").value, "false");
  });
}

TEST(HandlerConfig, SettingsActAndUnknownKeysDoNothing) {
  with_endpoint([](Client& client) {
    LogCapture log;
    const std::string before = tov_common::password_security::temporary_password();
    // The value sent is not taken over: the message only causes a new temporary password, which
    // the checks below find different from both the old one and "chosen".
    client.send(data::Config{"temporary-password", "chosen"});
    client.send(data::Config{"id", "123456789"});
    client.send(data::Config{"no-such-key", "x"});
    client.send(data::Config{"voice-call-input", "Mic"});
    // This answer also shows that the four settings before it have been handled, so the state and
    // the log can be read directly from here on.
    EXPECT_EQ(answer_of<data::Config>(client.ask(data::Config{"id", std::nullopt})).value,
              "123456789");
    const std::string after = tov_common::password_security::temporary_password();
    EXPECT_NE(after, before);
    EXPECT_NE(after, "chosen");
    EXPECT_EQ(log.count("libkestrio::ipc|info|temporary-password updated"), 1);
    EXPECT_EQ(log.count("libkestrio::ipc|info|id updated"), 1);
    EXPECT_EQ(log.count("voice-call-input updated"), 1);
    EXPECT_EQ(log.count("no-such-key"), 0);
    EXPECT_FALSE(config::get_key_confirmed());
    // The setting is logged as updated, yet no ordinary option of that name is stored.
    EXPECT_EQ(config::lookup_option("voice-call-input"), "");
  });
}

TEST(HandlerConfig, PermanentPasswordAnswersYesOrNo) {
  with_endpoint([](Client& client) {
    LogCapture log;
    auto set = [&](const std::string& password) {
      return answer_of<data::Config>(client.ask(data::Config{"permanent-password", password}));
    };
    EXPECT_EQ(set("Secret-123").value, "Y");
    EXPECT_TRUE(config::is_permanent_password_set());
    EXPECT_EQ(log.count("permanent-password updated"), 1);
    {
      // The guard must be gone before the next request, because the endpoint's thread consults
      // these settings while this thread waits for its answer.
      std::unique_lock guard(config::builtin_settings().lock);
      config::builtin_settings().values["disable-change-permanent-password"] = "Y";
    }
    const auto refused = set("Other-456");
    EXPECT_EQ(refused.name, "permanent-password");
    EXPECT_EQ(refused.value, "N");
    EXPECT_TRUE(log.contains("libkestrio::ipc|warning|Changing permanent password is disabled"));
    // The count is still 1 from the first change, so the refused request did not log an update.
    EXPECT_EQ(log.count("permanent-password updated"), 1);
  });
}

TEST(HandlerOptions, ReplacementStoresRepliesAndReactsAfterwards) {
  with_endpoint([](Client& client) {
    server::set_stun_servers({});
    // Cleared first, so that a true value later can only come from the replacement.
    server::restart_flags().server_restart = false;
    const auto reply = answer_of<data::Options>(
        client.ask(data::Options{TextMap{{"allow-websocket", "Y"}, {"enable-audio", "N"}}}));
    // The reply to a replacement is the same variant without a value, an acknowledgement rather
    // than the stored options.
    EXPECT_EQ(reply.value, std::nullopt);
    EXPECT_EQ(config::lookup_option("enable-audio"), "N");
    // "allow-websocket" restarts the rendezvous link and, the connection being no longer
    // direct, the NAT-type test stores the symmetric type without probing.
    EXPECT_TRUE(eventually([] { return server::restart_flags().server_restart.load(); }));
    EXPECT_TRUE(eventually([] { return config::get_nat_type() == 2; }));
  });
}

TEST(HandlerOptions, ProxyReplacementWithAnEmptyProxyClearsItAndStillSignals) {
  with_endpoint([](Client& client) {
    LogCapture log;
    config::set_socks(config::Socks5Server{"127.0.0.1:1080", "", ""});
    server::restart_flags().server_restart = false;
    // An empty address clears the proxy even though a user and a password are given.
    client.send(data::Socks{config::Socks5Server{"", "u", "p"}});
    EXPECT_EQ(answer_of<data::Socks>(client.ask(data::Socks{})).value, std::nullopt);
    // No polling is needed: the answer above came after the proxy message was handled, and the
    // flag was set by then.
    EXPECT_TRUE(server::restart_flags().server_restart);
    EXPECT_EQ(log.count("libkestrio::ipc|info|socks updated"), 1);
    client.send(data::Socks{config::Socks5Server{"127.0.0.1:1081", "u", "p"}});
    EXPECT_EQ(answer_of<data::Socks>(client.ask(data::Socks{})).value,
              (config::Socks5Server{"127.0.0.1:1081", "u", "p"}));
  });
}

TEST(HandlerSwitchSides, RequestIssuesAUuidAndTheCheckConsumesAnExpectedOne) {
  with_endpoint([](Client& client) {
    const auto issued =
        answer_of<data::SwitchSidesRequest>(client.ask(data::SwitchSidesRequest{"peer"}));
    const auto uuid = parse_uuid(issued.value);
    ASSERT_TRUE(uuid) << issued.value;
    EXPECT_EQ(uuid_text(*uuid), issued.value);
    // The upper half of byte 6 holds the UUID version, and 4 marks a random one.
    EXPECT_EQ((*uuid)[6] >> 4, 4);
    // The test registers the UUID as expected for this peer itself before it asks for a match.
    server::expect_switch_sides("peer", *uuid);
    auto check = [&](const std::string& text) {
      return answer_of<data::SwitchSidesUuid>(
          client.ask(data::SwitchSidesUuid{text, "peer", std::nullopt}));
    };
    EXPECT_EQ(check("not a uuid").flag, false);
    const auto matched = check(issued.value);
    EXPECT_EQ(matched.uuid, issued.value);
    EXPECT_EQ(matched.text, "peer");
    EXPECT_EQ(matched.flag, true);
    // The same text matched a moment ago; the match used up the expectation, so a repeat must
    // fail. The malformed text before it had used up nothing.
    EXPECT_EQ(check(issued.value).flag, false);
  });
}

TEST(HandlerLocalOptions, RestoreTokenGetClearAndOtherActions) {
  with_endpoint([](Client& client) {
    config::set_local_option("token", "abc");
    using Token = data::WaylandScreencastRestoreToken;
    using Pair = std::pair<std::string, std::string>;
    // The pair means key and action in the request, but key and value in the answer.
    EXPECT_EQ(answer_of<Token>(client.ask(Token{{"token", "get"}})).value, Pair("token", "abc"));
    // "set" gets no reply. If it got one, the next ask would read that reply in place of its own,
    // and the empty value expected there would not match.
    client.send(Token{{"token", "set"}});
    EXPECT_EQ(answer_of<Token>(client.ask(Token{{"token", "clear"}})).value, Pair("token", ""));
    EXPECT_EQ(config::get_local_option("token"), "");
    // A private rendezvous server turns the unset punch switches off.
    EXPECT_EQ(answer_of<Token>(client.ask(Token{{"enable-udp-punch", "get"}})).value.second, "N");
  });
}

TEST(HandlerHwcodec, RecordIsAnsweredOnlyOnceReceived) {
  with_endpoint([](Client& client) {
    EXPECT_EQ(answer_of<data::HwCodecConfig>(client.ask(data::HwCodecConfig{})).value,
              std::nullopt);
    // Text that cannot be parsed still counts as a received record, but an empty one, so the next
    // query gets the JSON of an empty record instead of no value.
    client.send(data::HwCodecConfig{std::string("not json")});
    EXPECT_EQ(answer_of<data::HwCodecConfig>(client.ask(data::HwCodecConfig{})).value,
              R"({"signature":0,"ram_encode":[],"ram_decode":[]})");
  });
}

TEST(HandlerHwcodec, CheckRunsTheChildWhichDeliversItsRecordOnce) {
  with_endpoint([](Client& client) {
    // The check child is a new process and does not inherit the name set in memory. It takes the
    // name from the environment, and needs it to reach this endpoint's socket.
    setenv("NORVANE_TEST_APP_NAME", config::app_name().c_str(), 1);
    const auto marker = std::filesystem::path(config::home_dir()) / "starts";
    setenv("NORVANE_TEST_CHECK_MARKER", marker.c_str(), 1);
    client.send(data::CheckHwcodec{});
    EXPECT_TRUE(eventually([] { return grablo::common::hwcodec::hwcodec_config_received(); }, 15s));
    EXPECT_EQ(grablo::common::hwcodec::hwcodec_config_snapshot(),
              grablo::common::hwcodec::HwCodecConfig{});
    // The record has already arrived, so this request must not start a second child. The pause
    // gives a wrongly started one time to add its line to the marker file, which holds one line
    // for each start.
    client.send(data::CheckHwcodec{});
    std::this_thread::sleep_for(300ms);
    const std::string starts = config_test::read_file(marker);
    EXPECT_EQ(std::count(starts.begin(), starts.end(), '\n'), 1) << starts;
  });
}

TEST(HandlerSignals, DeployedClearsItsFlagAndSignalsARestart) {
  with_endpoint([](Client& client) {
    // Both flags start at the opposite of the expected result, so the checks cannot pass on
    // leftover values.
    server::restart_flags().deployed_reset = true;
    server::restart_flags().server_restart = false;
    client.send(data::Deployed{});
    // The message has no reply of its own; this query makes sure that it has been handled before
    // the flags are read.
    EXPECT_EQ(answer_of<data::NatType>(client.ask(data::NatType{})).value, 0);
    EXPECT_FALSE(server::restart_flags().deployed_reset);
    EXPECT_TRUE(server::restart_flags().server_restart);
  });
}

TEST(HandlerDispatch, UnhandledVariantsAndMismatchedContentAreDroppedSilently) {
  with_endpoint([](Client& client) {
    // Besides variants that the handler does not act on, the list has queries sent with content
    // they normally carry only in an answer, such as a connection count of 3, and known variants
    // with an unknown key or action.
    const Data dropped[] = {
        data::Login{},
        data::ChatMessage{"hi"},
        data::Authorize{},
        data::Test{},
        data::Theme{"dark"},
        data::Empty{},
        data::Disconnected{},
        data::SwitchSidesBack{},
        data::UrlLink{"x"},
        data::CmErr{"e"},
        data::ControllingSessionCount{2},
        data::InstallOption{std::pair<std::string, std::string>("a", "b")},
        data::ConfirmedKey{std::pair(Bytes{1}, Bytes{2})},
        data::VideoConnCount{3},
        data::SocksWs{std::pair(std::optional<Socks5Server>{}, std::string("Y"))},
        data::SwitchSidesUuid{"u", "t", true},
        data::WaylandScreencastRestoreToken{{"k", "set"}},
        data::Config{"no-such-key", "v"},
        data::TestRendezvousServer{},
    };
    for (const Data& message : dropped) client.send(message);
    // The first answer after all of them is the one to this query.
    EXPECT_EQ(answer_of<data::NatType>(client.ask(data::NatType{})).value, 0);
    // A reply to a dropped message could also arrive late, so the connection has to stay quiet for
    // another 200 ms.
    EXPECT_EQ(client.receive(200), std::nullopt);
  });
}

TEST(HandlerDispatch, SyncConfigRequestIsAnsweredWithBothRecords) {
  with_endpoint([](Client& client) {
    config::store_option("enable-audio", "N");
    const auto records = answer_of<data::SyncConfig>(client.ask(data::SyncConfig{})).value;
    ASSERT_TRUE(records);
    // at() throws when the key is missing, so a record without the stored option cannot pass
    // unnoticed.
    EXPECT_EQ(records->second.options.at("enable-audio"), "N");
  });
}

// Each byte gives two hex digits, with a space after every fourth digit except at the end. Five
// bytes give ten digits and so a short last group, "89"; 32 bytes give 64 digits and 15 spaces, 79
// characters.
TEST(HandlerPieces, KeyFingerprintGroupsFourDigits) {
  EXPECT_EQ(key_fingerprint({}), "");
  EXPECT_EQ(key_fingerprint({0xab}), "ab");
  EXPECT_EQ(key_fingerprint({0x01, 0x23, 0x45, 0x67, 0x89}), "0123 4567 89");
  EXPECT_EQ(key_fingerprint(Bytes(32, 0xff)).size(), 79u);
}

// Parsing accepts upper case, no hyphens, braces and the urn prefix, all giving the same bytes,
// while the text form is the lower-case one with hyphens. Refused are an empty text, a missing
// digit, a wrong separator and a character that is no hex digit.
TEST(HandlerPieces, UuidForms) {
  const auto uuid = parse_uuid("67e55044-10b1-426f-9247-bb680e5fe0c8");
  ASSERT_TRUE(uuid);
  EXPECT_EQ(uuid_text(*uuid), "67e55044-10b1-426f-9247-bb680e5fe0c8");
  for (const char* same :
       {"67E55044-10B1-426F-9247-BB680E5FE0C8", "67e5504410b1426f9247bb680e5fe0c8",
        "{67e55044-10b1-426f-9247-bb680e5fe0c8}",
        "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    EXPECT_EQ(parse_uuid(same), uuid) << same;
  }
  for (const char* bad :
       {"", "67e55044-10b1-426f-9247-bb680e5fe0c", "67e55044x10b1-426f-9247-bb680e5fe0c8",
        "g7e55044-10b1-426f-9247-bb680e5fe0c8"}) {
    EXPECT_EQ(parse_uuid(bad), std::nullopt) << bad;
  }
}

TEST(HandlerPieces, StockApplicationNameIsNoCustomClient) {
  run_in_child([] {
    TempHome home;
    EXPECT_FALSE(is_custom_client());
    EXPECT_EQ(config_query_value("hide_cm"), std::nullopt);
    // With the stock name the account sync flag alone decides whether the query has an answer at
    // all; it does not make that answer "true".
    server::set_account_sync_flag(true);
    EXPECT_EQ(config_query_value("hide_cm"), "false");
    server::set_account_sync_flag(false);
    // From here the new name takes the place of the flag, which is off again. The three options
    // below together turn the answer to "true".
    config::set_app_name("Rebranded");
    EXPECT_TRUE(is_custom_client());
    config::store_option("approve-mode", "password");
    config::store_option("verification-method", "use-permanent-password");
    config::store_option("allow-hide-cm", "Y");
    EXPECT_EQ(config_query_value("hide_cm"), "true");
  });
}

// With the switch unset, the answer depends on the configured server: empty for the first case,
// despite its upper-case letters and trailing path, and "N" for the other two.
TEST(HandlerPieces, PunchSwitchesFollowThePublicService) {
  run_in_child([] {
    TempHome home;
    struct Case {
      const char* server;
      const char* answer;
    };
    const Case cases[] = {{"relay.NORVANE.com/ws", ""}, {"rs.norvane.com", "N"}, {"10.0.0.1", "N"}};
    for (const Case& c : cases) {
      config::store_option("custom-rendezvous-server", c.server);
      EXPECT_EQ(local_option_query("enable-ipv6-punch"), c.answer) << c.server;
    }
    config::set_local_option("enable-ipv6-punch", "Y");
    EXPECT_EQ(local_option_query("enable-ipv6-punch"), "Y");
  });
}

}  // namespace
}  // namespace libkestrio::ipc
