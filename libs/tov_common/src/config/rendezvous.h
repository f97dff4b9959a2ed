#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tov_common::config {

inline constexpr std::int32_t kRendezvousPort = 21116;
// Only a stored serial above this enables the server-provided list; get_serial never answers less.
inline constexpr std::int32_t kBuiltinSerial = 3;

// The built-in rendezvous settings of the build.
struct BuiltinRendezvous {
  std::string default_server;        // used first when not empty
  std::vector<std::string> servers;  // the last resort of the server list
};
const BuiltinRendezvous& builtin_rendezvous();

// The server to connect to, always with a port: "custom-rendezvous-server", the built-in
// default, Config2's best measured server, else the first listed server.
std::string get_rendezvous_server();
std::string get_rendezvous_server(const BuiltinRendezvous& builtin);

// The candidate servers as configured, no port added.
std::vector<std::string> get_rendezvous_servers();
std::vector<std::string> get_rendezvous_servers(const BuiltinRendezvous& builtin);

// Server latencies in microseconds (-1: connect failed) of the running latency test.
void clear_server_latencies();
std::int64_t max_server_latency();
// Records one latency; the server with the smallest positive latency becomes
// Config2's rendezvous_server.
void record_server_latency(const std::string& server, std::int64_t latency);

std::int32_t get_nat_type();
void set_nat_type(std::int32_t value);
std::int32_t get_serial();
void set_serial(std::int32_t value);

}  // namespace tov_common::config
