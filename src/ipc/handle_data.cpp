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
  IpcConnection& connection;

  awaitable<void> reply(Data message, std::source_location place = std::source_location::current()) {
    if (auto error = co_await send_data(connection, message)) log_reply_failure(*error, place);
  }

  awaitable<void> operator()(data::SystemInfo&) { co_await reply(data::SystemInfo{system_info_text()}); }
  awaitable<void> operator()(data::ClickTime&) { co_await reply(data::ClickTime{click_time()}); }
  awaitable<void> operator()(data::MouseMoveTime&) {
    co_await reply(data::MouseMoveTime{mouse_move_time()});
  }
  awaitable<void> operator()(data::Close&) { co_await run_close_sequence(process_role()); }
  awaitable<void> operator()(data::OnlineStatus&) {
    co_await reply(data::OnlineStatus{
        std::pair(config::max_server_latency(), config::get_key_confirmed())});
  }

  awaitable<void> operator()(data::Config& item) {
    if (!item.value) {
      co_await reply(data::Config{item.name, config_query_value(item.name)});
    } else if (item.name == "permanent-password") {
      co_await reply(data::Config{item.name, apply_permanent_password(*item.value)});
    } else {
      apply_config_setting(item.name, *item.value);
    }
  }

  awaitable<void> operator()(data::Options& options) {
    if (!options.value) {
      co_await reply(data::Options{config::get_options()});
      co_return;
    }
    server::RestartGuard guard;
    NatTestAtScopeEnd nat_test{server::direct_connection_state()};
    if (auto key = options.value->find(privacy_mode::kImplKeyOption); key != options.value->end()) {
      privacy_mode::switch_impl(key->second);
    }
    config::set_options(std::move(*options.value));
    co_await reply(data::Options{});
  }

  awaitable<void> operator()(data::NatType&) { co_await reply(data::NatType{config::get_nat_type()}); }

  awaitable<void> operator()(data::ConfirmedKey& key) {
    if (key.value) co_return;
    data::ConfirmedKey answer;
    if (config::get_key_confirmed()) answer.value = config::ensure_key_pair();
    co_await reply(std::move(answer));
  }

  awaitable<void> operator()(data::Socks& socks) {
    if (!socks.value) {
      co_await reply(data::Socks{config::get_socks()});
      co_return;
    }
    const bool was_direct = server::direct_connection_state();
    if (socks.value->proxy.empty()) {
      config::set_socks(std::nullopt);
    } else {
      config::set_socks(std::move(socks.value));
    }
    server::signal_server_restart();
    TOV_LOG(kIpcTarget, info, "socks updated");
    server::start_nat_test(was_direct);
  }

  awaitable<void> operator()(data::SyncConfig& sync) {
    co_await exchange_config(connection, std::move(sync));
  }

  awaitable<void> operator()(data::TestRendezvousServer&) {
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
    server::insert_switch_sides_request(request.value, uuid);
    co_await reply(data::SwitchSidesRequest{uuid_text(uuid)});
  }

  awaitable<void> operator()(data::SwitchSidesUuid& check) {
    if (check.flag) co_return;
    const auto uuid = parse_uuid(check.uuid);
    const bool matched = uuid && server::check_switch_sides_uuid(check.text, *uuid);
    co_await reply(data::SwitchSidesUuid{check.uuid, check.text, matched});
  }

  awaitable<void> operator()(data::CheckHwcodec&) {
    server::start_hwcodec_check();
    co_return;
  }

  awaitable<void> operator()(data::VideoConnCount& count) {
    if (count.value) co_return;
    co_await reply(data::VideoConnCount{server::count_video_connections()});
  }

  awaitable<void> operator()(data::WaylandScreencastRestoreToken& token) {
    const auto& [key, action] = token.value;
    if (action == "get") {
      co_await reply(data::WaylandScreencastRestoreToken{{key, local_option_query(key)}});
    } else if (action == "clear") {
      config::set_local_option(key, "");
      co_await reply(data::WaylandScreencastRestoreToken{{key, ""}});
    }
  }

  awaitable<void> operator()(data::HwCodecConfig& codecs) {
    namespace hwcodec = grablo::common::hwcodec;
    if (codecs.value) {
      hwcodec::store_hwcodec_config(*codecs.value);
      co_return;
    }
    data::HwCodecConfig answer;
    if (auto snapshot = hwcodec::hwcodec_config_snapshot()) {
      answer.value = hwcodec::hwcodec_config_to_json(*snapshot);
    }
    co_await reply(std::move(answer));
  }

  awaitable<void> operator()(data::RemoveTrustedDevices& devices) {
    config::remove_trusted_devices(devices.value);
    co_return;
  }

  awaitable<void> operator()(data::ClearTrustedDevices&) {
    config::store_trusted_devices({});
    co_return;
  }

  awaitable<void> operator()(data::SocksWs& request) {
    if (request.value) co_return;
    co_await reply(data::SocksWs{std::pair(config::get_socks(), config::lookup_option("allow-websocket"))});
  }

  awaitable<void> operator()(data::ControlPermissionsRemoteModify&) {
    co_await reply(data::ControlPermissionsRemoteModify{server::control_permissions_remote_modify()});
  }

  // InstallOption and every variant without a branch above: no effect, no reply.
  template <typename Other>
  awaitable<void> operator()(Other&) {
    co_return;
  }
};

}  // namespace

awaitable<void> handle_data(IpcConnection& connection, Data message) {
  Branches branches{connection};
  co_await std::visit(branches, message);
}

}  // namespace libkestrio::ipc
