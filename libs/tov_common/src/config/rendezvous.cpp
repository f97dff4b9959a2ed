/*
 * Chooses the rendezvous server from options, built-in values and Config2, and feeds measured
 * latencies back into that choice. A latency test clears a shared map and records results one by
 * one; a new best server is stored in Config2, where the lookup reads it when neither an option
 * nor a built-in default comes first. The map and Config2 have separate locks; where both are
 * held, Config2's is taken first.
 */
#include "config/rendezvous.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "config/config2.h"
#include "config/log.h"
#include "config/options.h"

namespace tov_common::config {
namespace {

struct ServerLatencies {
  std::mutex lock;
  std::unordered_map<std::string, std::int64_t> values;
};

// Allocated once and never freed, so the lock and map stay usable while other statics are
// destroyed at exit.
ServerLatencies& server_latencies() {
  static auto* latencies = new ServerLatencies;
  return *latencies;
}

// A server that already holds a ":" is left alone: "a.example" becomes "a.example:21116",
// "a.example:5000" stays.
std::string with_port(std::string server) {
  if (server.find(':') == std::string::npos) server += ":" + std::to_string(kRendezvousPort);
  return server;
}

// A copy of one Config2 field under the read lock.
template <typename Field>
Field config2_field(Field Config2::*field) {
  SharedConfig2& shared = shared_config2();
  std::shared_lock guard(shared.lock);
  return shared.value.*field;
}

// The pieces of a ","-joined list that contain a ".", untrimmed and in order.
std::vector<std::string> dotted_pieces(const std::string& list) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto end = list.find(',', start);
    // Without a further comma end is npos, and substr clips the huge count to the end of the list.
    // "x.y,local, z.w" gives "x.y" and " z.w".
    std::string piece = list.substr(start, end - start);
    if (piece.find('.') != std::string::npos) pieces.push_back(std::move(piece));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

// The server with the smallest positive latency; empty when none has one.
std::string best_server() {
  ServerLatencies& latencies = server_latencies();
  std::lock_guard guard(latencies.lock);
  std::string best;
  std::int64_t bound = std::numeric_limits<std::int64_t>::max();
  for (const auto& [server, latency] : latencies.values) {
    // Zero and -1 are skipped, so a failed connection cannot win. With a=-1, b=900 and c=400, c is
    // chosen whatever the visiting order.
    if (latency > 0 && latency < bound) {
      best = server;
      bound = latency;
    }
  }
  return best;
}

void log_latencies() {
  ServerLatencies& latencies = server_latencies();
  std::lock_guard guard(latencies.lock);
  TOV_LOG(kConfigTarget, debug, "{}", latencies.values);
}

// Sets a Config2 field and stores the record when the value differs.
template <typename Field>
void set_config2_field(Field Config2::*field, const Field& value) {
  SharedConfig2& shared = shared_config2();
  // The write lock spans comparison, change and write, so no other holder can slip in between; an
  // equal value costs no file write.
  std::unique_lock guard(shared.lock);
  if (shared.value.*field == value) return;
  shared.value.*field = value;
  write_config2(shared.value);
}

}  // namespace

const BuiltinRendezvous& builtin_rendezvous() {
  static const BuiltinRendezvous builtin{NORVANE_RENDEZVOUS_SERVER, {NORVANE_RENDEZVOUS_SERVER}};
  return builtin;
}

std::string get_rendezvous_server() { return get_rendezvous_server(builtin_rendezvous()); }

std::string get_rendezvous_server(const BuiltinRendezvous& builtin) {
  std::string server = lookup_option("custom-rendezvous-server");
  if (server.empty()) server = builtin.default_server;
  if (server.empty()) server = config2_field(&Config2::rendezvous_server);
  if (server.empty()) {
    const auto servers = get_rendezvous_servers(builtin);
    if (!servers.empty()) server = servers.front();
  }
  return with_port(std::move(server));
}

std::vector<std::string> get_rendezvous_servers() {
  return get_rendezvous_servers(builtin_rendezvous());
}

std::vector<std::string> get_rendezvous_servers(const BuiltinRendezvous& builtin) {
  if (auto custom = lookup_option("custom-rendezvous-server"); !custom.empty()) {
    return {std::move(custom)};
  }
  if (!builtin.default_server.empty()) return {builtin.default_server};
  // A stored serial of 3 still gives the built-in list; 4 is the first that lets the option
  // replace it, and only if a piece with a dot remains.
  if (config2_field(&Config2::serial) > kBuiltinSerial) {
    auto servers = dotted_pieces(lookup_option("rendezvous-servers"));
    if (!servers.empty()) return servers;
  }
  return builtin.servers;
}

void clear_server_latencies() {
  ServerLatencies& latencies = server_latencies();
  std::lock_guard guard(latencies.lock);
  latencies.values = {};
}

std::int64_t max_server_latency() {
  ServerLatencies& latencies = server_latencies();
  std::lock_guard guard(latencies.lock);
  std::int64_t largest = 0;
  bool any = false;
  for (const auto& [server, latency] : latencies.values) {
    // The first value replaces the initial 0, so a map holding only -1 answers -1, while an empty
    // map answers 0.
    largest = any ? std::max(largest, latency) : latency;
    any = true;
  }
  return largest;
}

void record_server_latency(const std::string& server, std::int64_t latency) {
  {
    ServerLatencies& latencies = server_latencies();
    std::lock_guard guard(latencies.lock);
    latencies.values.insert_or_assign(server, latency);
  }
  // The inner block has released the latency lock by now; best_server takes it again, and one
  // thread must not lock a std::mutex twice.
  const std::string best = best_server();
  if (best.empty()) return;
  SharedConfig2& shared = shared_config2();
  std::unique_lock guard(shared.lock);
  if (shared.value.rendezvous_server == best) return;
  TOV_LOG(kConfigTarget, debug, "Update rendezvous_server in config to {}", best);
  log_latencies();
  shared.value.rendezvous_server = best;
  write_config2(shared.value);
}

std::int32_t get_nat_type() { return config2_field(&Config2::nat_type); }

void set_nat_type(std::int32_t value) { set_config2_field(&Config2::nat_type, value); }

std::int32_t get_serial() { return std::max(config2_field(&Config2::serial), kBuiltinSerial); }

void set_serial(std::int32_t value) { set_config2_field(&Config2::serial, value); }

}  // namespace tov_common::config
