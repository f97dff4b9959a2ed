#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>

#include "bytes_codec/io_error.h"
#include "stream/result.h"

namespace tov_common::tcp {

using Endpoints = std::vector<boost::asio::ip::tcp::endpoint>;
using LookUp = stream::Result<Endpoints, bytes_codec::IoError>;
// A blocking look-up of a host name and port.
using NameResolver = std::function<LookUp(const std::string& host, std::uint16_t port)>;

// A blocking look-up of host and port with the system resolver, in the resolver's order.
LookUp resolve_blocking(const std::string& host, std::uint16_t port);

// Look-up threads that may run at once in the process; a dead resolver holds no more.
inline constexpr int kMaxLookUpThreads = 4;
// The failure text of a look-up refused while kMaxLookUpThreads are still running.
inline constexpr const char* kTooManyLookUps = "too many name look-ups still running";

// The look-up run on a thread of its own, awaited for at most timeout_ms: one that takes longer
// fails with "deadline has elapsed" and finishes on its thread, its answer dropped. While
// kMaxLookUpThreads look-ups are still running it fails at once with kTooManyLookUps.
LookUp resolve_within(NameResolver resolver, const std::string& host, std::uint16_t port,
                      std::uint64_t timeout_ms);
// Look-ups of resolve_within still running on their threads.
int look_ups_running();

}  // namespace tov_common::tcp
