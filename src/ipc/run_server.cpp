#include "ipc/run_server.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "ipc/accept_loop.h"
#include "macos/dispatch/main_queue.h"

namespace libkestrio::ipc {

std::optional<IpcError> run_server_blocking(const std::string& postfix, PeerRules rules) {
#ifdef __GLIBC__
  // Receive buffers of large frames go back to the system when freed: glibc's own threshold
  // for that rises with each one freed, which left buffers of up to 32 MiB resident.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  std::optional<boost::asio::io_context> runtime;
  try {
    runtime.emplace(1);
  } catch (const std::exception& cause) {
    // Without its runtime the process cannot serve at all.
    std::fprintf(stderr, "Failed building the Runtime: %s\n", cause.what());
    std::abort();
  }
  // The calling thread is the main thread: main-queue work runs on this runtime.
  macos::dispatch::install_main_queue(std::make_shared<macos::dispatch::RuntimeMainQueue>(*runtime));
  std::optional<IpcError> result;
  boost::asio::co_spawn(*runtime, accept_loop(postfix, std::move(rules)),
                        [&result](std::exception_ptr, IpcError error) { result = std::move(error); });
  runtime->run();
  macos::dispatch::install_main_queue(nullptr);
  return result;
}

}  // namespace libkestrio::ipc
