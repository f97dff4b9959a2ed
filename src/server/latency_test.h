#pragma once
// The server latency test: connect to each rendezvous server and adopt the fastest.
#include <boost/asio/awaitable.hpp>
#include <string>
#include <vector>

namespace libkestrio::server {

// The thread body: runs the test over the configured servers on a runtime of its own.
void server_latency_thread();

// Measures every server concurrently (fewer than two: nothing), then empties the latency map.
boost::asio::awaitable<void> test_rendezvous_servers(std::vector<std::string> servers);

// Records the server's connect time in microseconds, -1 when the connect failed.
boost::asio::awaitable<void> test_rendezvous_server(std::string server);

}  // namespace libkestrio::server
