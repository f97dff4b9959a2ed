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

// The look-up run on a thread of its own, awaited for at most timeout_ms: one that takes longer
// fails with "deadline has elapsed" and finishes on its thread, its answer dropped.
LookUp resolve_within(NameResolver resolver, const std::string& host, std::uint16_t port,
                      std::uint64_t timeout_ms);

}  // namespace tov_common::tcp
