#include "ipc/run_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "ipc/accept_loop.h"

namespace libkestrio::ipc {

std::optional<IpcError> run_server_blocking(const std::string& postfix, PeerRules rules) {
  boost::asio::io_context runtime(1);
  std::optional<IpcError> result;
  boost::asio::co_spawn(runtime, accept_loop(postfix, std::move(rules)),
                        [&result](std::exception_ptr, IpcError error) { result = std::move(error); });
  runtime.run();
  return result;
}

}  // namespace libkestrio::ipc
