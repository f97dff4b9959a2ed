#pragma once
// The public-IPv6 test: the local route's address when it is public, then what STUN servers see.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stream/result.h"

namespace libkestrio::server {

using Ipv6Clock = std::chrono::steady_clock;

struct PublicIpv6Record {
  std::optional<Ipv6Clock::time_point> last_check;
  std::optional<boost::asio::ip::udp::endpoint> address;  // always with port 0
};

// A copy of the process-wide record.
PublicIpv6Record public_ipv6_record();

// The built-in STUN servers unless replaced; the first is also the local route's target.
std::vector<std::string> stun_servers();
void set_stun_servers(std::vector<std::string> servers);
// The clock of the 60 s gate; the steady clock unless replaced.
void set_ipv6_clock(std::function<Ipv6Clock::time_point()> now);

// The thread body: runs public_ipv6_test on a runtime of its own.
void public_ipv6_thread();
// At most one test begins per 60 s; waits for its STUN queries.
boost::asio::awaitable<void> public_ipv6_test();

// 2000::/3, not unspecified, not loopback, not multicast.
bool is_public_ipv6(const boost::asio::ip::address& address);

using StunAnswer = std::pair<std::string, boost::asio::ip::udp::endpoint>;
// The IPv6 address one server sees for a socket of its own.
boost::asio::awaitable<tov_common::stream::Result<StunAnswer, std::string>> query_one_stun_server(
    std::string server);

}  // namespace libkestrio::server
