/*
 * Dispatches one IPC message to the branch for its type and awaits that branch, including any
 * reply. For most types that can carry a value, a missing value is a query and gets an answer,
 * while a present one is either a change to apply or is ignored. Replies go through
 * Branches::reply, which logs a failed write instead of passing it on, so a lost connection does
 * not undo a change already made. Changes to options or proxy record the direct-connection state
 * first, then store, and start a NAT test afterwards.
 */
#include "ipc/handle_data.h"

#include <source_location>
#include <thread>

#include "common/hwcodec/hwcodec_json.h"
#include "common/hwcodec/hwcodec_store.h"
#include "common/log_targets.h"
#include "config/key_pair.h"
#include "config/local_settings_options.h"
#include "config/log.h"
#include "config/options.h"
#include "config/proxy.h"
#include "config/record_fields.h"
#include "config/rendezvous.h"
#include "config/trusted_devices.h"
#include "ipc/config_exchange.h"
#include "ipc/handler_close.h"
#include "ipc/handler_input_times.h"
#include "ipc/handler_queries.h"
#include "ipc/handler_uuid.h"
#include "ipc/reply_failure.h"
#include "ipc/send_data.h"
#include "privacy_mode/privacy_mode.h"
#include "server/connection_registry.h"
#include "server/hwcodec_check.h"
#include "server/latency_test.h"
#include "server/nat_test.h"
#include "server/restart_guard.h"
#include "server/restart_signals.h"
#include "server/switch_sides.h"
#include "stream/coroutine_frame.h"

namespace libkestrio::ipc {
namespace {

namespace config = tov_common::config;
using boost::asio::awaitable;

// Starts the NAT-type test when it goes out of scope, so that it also runs when the task is
// abandoned while a reply is being written.
struct NatTestAtScopeEnd {
  bool was_direct;
  ~NatTestAtScopeEnd() { server::start_nat_test(was_direct); }
};

// One branch per handled variant; every other variant reaches the template and is dropped.
struct Branches {
  // Held by reference across suspensions, so the connection must outlive the whole handle_data
  // coroutine.
  IpcConnection& connection;

  // The answer is a named local of the caller: GCC 12 destroys temporaries of a co_await
  // expression twice.
  awaitable<void> reply(const Data& answer,
                        std::source_location place = std::source_location::current()) {
    // The default argument for the place is evaluated at the call, so the log points to the branch
    // that replied, not to this helper.
    if (auto error = co_await send_data(connection, answer)) {
      log_reply_failure(connection.stream().get_executor(), *error, place);
    }
  }

  // Branches must take a non-const lvalue reference. With const T& the catch-all template at the
  // end would be the better match for the visited message, and the message would be dropped
  // without a compile error.
  awaitable<void> operator()(data::SystemInfo&) {
    const Data answer = data::SystemInfo{system_info_text()};
    co_await reply(answer);
  }
  awaitable<void> operator()(data::ClickTime&) {
    const Data answer = data::ClickTime{click_time()};
    co_await reply(answer);
  }
  awaitable<void> operator()(data::MouseMoveTime&) {
    const Data answer = data::MouseMoveTime{mouse_move_time()};
    co_await reply(answer);
  }
  // The close sequence ends the process, so there is no reply and the awaiting caller is never
  // resumed.
  awaitable<void> operator()(data::Close&) { co_await run_close_sequence(process_role()); }
  awaitable<void> operator()(data::OnlineStatus&) {
    const Data answer =
        data::OnlineStatus{std::pair(config::max_server_latency(), config::get_key_confirmed())};
    co_await reply(answer);
  }

  awaitable<void> operator()(data::Config& item) {
    // A query always gets a reply; for an unknown name its value is empty. Of the settings, only
    // the permanent password is answered, with "Y" or "N"; the others are applied without a reply.
    if (!item.value) {
      const Data answer = data::Config{item.name, config_query_value(item.name)};
      co_await reply(answer);
    } else if (item.name == "permanent-password") {
      const Data answer = data::Config{item.name, apply_permanent_password(*item.value)};
      co_await reply(answer);
    } else {
      apply_config_setting(item.name, *item.value);
    }
  }

  awaitable<void> operator()(data::Options& options) {
    if (!options.value) {
      const Data answer = data::Options{config::get_options()};
      co_await reply(answer);
      co_return;
    }
    server::RestartGuard guard;
    // Reads the state before the options change. Declared after the guard, it is destroyed first,
    // so the NAT test starts before the guard is released, on normal completion and on abandonment
    // alike.
    NatTestAtScopeEnd nat_test{server::direct_connection_state()};
    // Has to come before set_options, which moves the map away and would leave the iterator with
    // nothing valid to read.
    if (auto key = options.value->find(privacy_mode::kImplKeyOption); key != options.value->end()) {
      privacy_mode::switch_impl(key->second);
    }
    config::set_options(std::move(*options.value));
    // An Options message without a value serves as the acknowledgement, sent once the new options
    // are stored.
    const Data answer = data::Options{};
    co_await reply(answer);
  }

  awaitable<void> operator()(data::NatType&) {
    const Data answer = data::NatType{config::get_nat_type()};
    co_await reply(answer);
  }

  awaitable<void> operator()(data::ConfirmedKey& key) {
    // A message that carries a key is ignored without a reply. For a query, an unconfirmed key
    // gives an answer with no value, and ensure_key_pair is not called.
    if (key.value) co_return;
    data::ConfirmedKey confirmed;
    if (config::get_key_confirmed()) confirmed.value = config::ensure_key_pair();
    const Data answer = std::move(confirmed);
    co_await reply(answer);
  }

  awaitable<void> operator()(data::Socks& socks) {
    if (!socks.value) {
      const Data answer = data::Socks{config::get_socks()};
      co_await reply(answer);
      co_return;
    }
    // Must be read before the proxy changes, since the NAT test below is given the earlier state.
    const bool was_direct = server::direct_connection_state();
    // An empty proxy address means "no proxy": the stored settings are cleared rather than
    // replaced by an empty record.
    if (socks.value->proxy.empty()) {
      config::set_socks(std::nullopt);
    } else {
      config::set_socks(std::move(socks.value));
    }
    // Signalled after the store, so that a restart finds the new proxy settings. Unlike Options,
    // this change is not acknowledged.
    server::signal_server_restart();
    TOV_LOG(kIpcTarget, info, "socks updated");
    server::start_nat_test(was_direct);
  }

  awaitable<void> operator()(data::SyncConfig& sync) {
    co_await exchange_config(connection, std::move(sync));
  }

  awaitable<void> operator()(data::TestRendezvousServer&) {
    // Detached so that the latency test does not hold up this connection; nothing waits for its
    // result.
    std::thread(server::server_latency_thread).detach();
    co_return;
  }

  awaitable<void> operator()(data::Deployed&) {
    server::restart_flags().deployed_reset = false;
    server::signal_server_restart();
    co_return;
  }

  awaitable<void> operator()(data::SwitchSidesRequest& request) {
    const server::Uuid uuid = new_uuid_v4();
    // Registered before the reply is sent, so the UUID is already known here when the requester
    // receives it.
    server::insert_switch_sides_request(request.value, uuid);
    const Data answer = data::SwitchSidesRequest{uuid_text(uuid)};
    co_await reply(answer);
  }

  awaitable<void> operator()(data::SwitchSidesUuid& check) {
    // Only an unset flag is a question; a message with the flag set is ignored.
    if (check.flag) co_return;
    const auto uuid = parse_uuid(check.uuid);
    // Text that does not parse as a UUID skips the lookup and is answered with false. The reply
    // repeats the UUID and text it was asked about.
    const bool matched = uuid && server::check_switch_sides_uuid(check.text, *uuid);
    const Data answer = data::SwitchSidesUuid{check.uuid, check.text, matched};
    co_await reply(answer);
  }

  awaitable<void> operator()(data::CheckHwcodec&) {
    server::start_hwcodec_check();
    co_return;
  }

  awaitable<void> operator()(data::VideoConnCount& count) {
    if (count.value) co_return;
    const Data answer = data::VideoConnCount{server::count_video_connections()};
    co_await reply(answer);
  }

  awaitable<void> operator()(data::WaylandScreencastRestoreToken& token) {
    // Both names refer into the message, which stays alive in handle_data's frame while the reply
    // is written. An action other than "get" or "clear" has no effect and gets no reply.
    const auto& [key, action] = token.value;
    if (action == "get") {
      const Data answer = data::WaylandScreencastRestoreToken{{key, local_option_query(key)}};
      co_await reply(answer);
    } else if (action == "clear") {
      config::set_local_option(key, "");
      const Data answer = data::WaylandScreencastRestoreToken{{key, ""}};
      co_await reply(answer);
    }
  }

  awaitable<void> operator()(data::HwCodecConfig& codecs) {
    namespace hwcodec = grablo::common::hwcodec;
    if (codecs.value) {
      hwcodec::store_hwcodec_config(*codecs.value);
      co_return;
    }
    data::HwCodecConfig record;
    // Without a snapshot the reply is still sent, with its value empty.
    if (auto snapshot = hwcodec::hwcodec_config_snapshot()) {
      record.value = hwcodec::hwcodec_config_to_json(*snapshot);
    }
    const Data answer = std::move(record);
    co_await reply(answer);
  }

  awaitable<void> operator()(data::RemoveTrustedDevices& devices) {
    config::remove_trusted_devices(devices.value);
    co_return;
  }

  awaitable<void> operator()(data::ClearTrustedDevices&) {
    // Clearing is done by storing an empty list.
    config::store_trusted_devices({});
    co_return;
  }

  awaitable<void> operator()(data::SocksWs& request) {
    if (request.value) co_return;
    const Data answer =
        data::SocksWs{std::pair(config::get_socks(), config::lookup_option("allow-websocket"))};
    co_await reply(answer);
  }

  awaitable<void> operator()(data::ControlPermissionsRemoteModify&) {
    const Data answer =
        data::ControlPermissionsRemoteModify{server::control_permissions_remote_modify()};
    co_await reply(answer);
  }

  // InstallOption and every variant without a branch above: no effect, no reply.
  template <typename Other>
  awaitable<void> operator()(Other&) {
    // Needed although it does nothing: it makes the function a coroutine, without which no
    // awaitable would be returned.
    co_return;
  }
};

}  // namespace

awaitable<void> handle_data(IpcConnection& connection, Data message) {
  // The visitor and the by-value message both live in this coroutine's frame until the branch
  // completes. The branches keep references to them across suspensions, so neither may become a
  // temporary.
  Branches branches{connection};
  co_await std::visit(branches, message);
}

}  // namespace libkestrio::ipc
