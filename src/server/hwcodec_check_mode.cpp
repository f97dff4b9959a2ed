/*
 * Probes the codecs, turns the result into JSON and sends it over an IPC connection in one
 * coroutine on a private io_context. The coroutine's result travels through the completion handler
 * into the exit status.
 */
#include "server/hwcodec_check_mode.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "common/hwcodec/hwcodec_config.h"
#include "common/hwcodec/hwcodec_json.h"
#include "config/log.h"
#include "ipc/connect.h"
#include "ipc/send_data.h"
#include "standin_codecs/available_codecs.h"
#include "stream/coroutine_frame.h"

namespace libkestrio::server {
namespace {

using grablo::common::hwcodec::kHwcodecTarget;

constexpr std::uint64_t kConnectTimeoutMs = 1000;

boost::asio::awaitable<bool> deliver(std::string json) {
  auto connected = co_await ipc::connect(kConnectTimeoutMs, "");
  if (auto* error = std::get_if<ipc::IpcError>(&connected)) {
    TOV_LOG(kHwcodecTarget, warn, "Failed to deliver hwcodec config: {}", error->text);
    co_return false;
  }
  // connect yields either an error or a connection, so this get relies on the error case having
  // returned above.
  auto& connection = std::get<ipc::IpcConnection>(connected);
  const ipc::Data message = ipc::data::HwCodecConfig{std::move(json)};
  if (auto error = co_await ipc::send_data(connection, message)) {
    TOV_LOG(kHwcodecTarget, warn, "Failed to deliver hwcodec config: {}", error->text);
    co_return false;
  }
  co_return true;
}

}  // namespace

int run_check_hwcodec_config_mode() {
  const auto config = grablo::standin_codecs::probe_available_codecs();
  boost::asio::io_context runtime;
  // Outlives the handler that refers to it, since run returns only after the coroutine has
  // finished. A coroutine ended by an exception hands over a default result, which is false.
  bool delivered = false;
  boost::asio::co_spawn(runtime, deliver(grablo::common::hwcodec::hwcodec_config_to_json(config)),
                        [&delivered](std::exception_ptr, bool result) { delivered = result; });
  runtime.run();
  return delivered ? 0 : 1;
}

}  // namespace libkestrio::server
