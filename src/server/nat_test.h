#pragma once
// The NAT-type test: two probes from one local port to two ports of the rendezvous server.
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <string>

#include "stream/result.h"

namespace libkestrio::server {

inline constexpr int kNatUnknown = 0;
inline constexpr int kNatAsymmetric = 1;
inline constexpr int kNatSymmetric = 2;

// No proxy configured and "allow-websocket" not exactly "Y".
bool direct_connection_state();

// Starts the tests when the direct-connection state differs from the earlier one.
void start_nat_test(bool was_direct);

// Starts the public-IPv6 thread, then the NAT-type thread, both detached.
void spawn_nat_tests();

// One NAT-type thread works at a time; it retries with back-off while the type is unknown.
void nat_test_thread();

// True: both probes answered and the type stored; false: an answer was missing.
boost::asio::awaitable<tov_common::stream::Result<bool, std::string>> test_nat_once();

// The waits between attempts: 1, 3, 7, ... seconds, at most 300.
int next_nat_backoff(int backoff);

// How the NAT-type thread waits between attempts; an ordinary sleep unless replaced.
void set_nat_backoff_sleep(std::function<void(std::chrono::seconds)> sleep);

}  // namespace libkestrio::server
