/*
 * Turns host names into TCP endpoints through the blocking system resolver, and bounds the wait by
 * running a look-up on a detached thread. A caller first takes one of a fixed number of slots,
 * then waits on a future. The thread, not the caller, gives the slot back, so a look-up that has
 * timed out still counts until its resolver returns.
 */
#include "tcp/system_resolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "stream/timeout.h"

namespace tov_common::tcp {

LookUp resolve_blocking(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (status != 0) {
    // EAI_SYSTEM means the real cause is in errno; other statuses are codes of getaddrinfo's own
    // category.
    const int code = status == EAI_SYSTEM ? errno : status;
    const auto& category = status == EAI_SYSTEM ? boost::system::system_category()
                                                : boost::asio::error::get_addrinfo_category();
    const std::string text = status == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(status);
    return bytes_codec::IoError{bytes_codec::IoErrorKind::Os, text,
                                boost::system::error_code(code, category)};
  }
  // Frees the list on every way out, including an exception from push_back.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  Endpoints endpoints;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    boost::asio::ip::tcp::endpoint endpoint;
    // An address too large for the endpoint's storage is skipped, as the raw copy below would
    // overrun it.
    if (entry->ai_addrlen > endpoint.capacity()) continue;
    std::memcpy(endpoint.data(), entry->ai_addr, entry->ai_addrlen);
    // The copy bypasses the endpoint's own bookkeeping, so its length is set here.
    endpoint.resize(entry->ai_addrlen);
    endpoints.push_back(endpoint);
  }
  return endpoints;
}

namespace {

std::atomic<int> running_look_ups{0};

// Takes one of the look-up threads; false when all are taken.
bool take_look_up_thread() {
  int running = running_look_ups.load();
  // A failed exchange reloads running, so the limit is tested again. With 3 running and two
  // callers competing, one moves the count to 4 and the other then reads 4 and is refused.
  do {
    if (running >= kMaxLookUpThreads) return false;
  } while (!running_look_ups.compare_exchange_weak(running, running + 1));
  return true;
}

}  // namespace

int look_ups_running() { return running_look_ups.load(); }

LookUp resolve_within(NameResolver resolver, const std::string& host, std::uint16_t port,
                      std::uint64_t timeout_ms) {
  // The thread shares the promise, so an answer that comes too late has somewhere to go.
  auto answer = std::make_shared<std::promise<LookUp>>();
  std::future<LookUp> awaited = answer->get_future();
  if (!take_look_up_thread()) {
    return bytes_codec::IoError{bytes_codec::IoErrorKind::Other, kTooManyLookUps, {}};
  }
  try {
    std::thread([resolver = std::move(resolver), host, port, answer] {
      LookUp found = resolver(host, port);
      // Released before the answer is published, so a caller that has its answer no longer finds
      // this look-up counted.
      --running_look_ups;
      answer->set_value(std::move(found));
    }).detach();
  } catch (const std::system_error& failure) {
    // The thread never started, so nobody else would give the slot back.
    --running_look_ups;
    return bytes_codec::IoError{bytes_codec::IoErrorKind::Os, failure.what(), {}};
  }
  if (awaited.wait_for(stream::step_duration(timeout_ms)) != std::future_status::ready) {
    return stream::timeout_error();
  }
  return awaited.get();
}

}  // namespace tov_common::tcp
