#pragma once
// The simulated peer's TCP tunnels: session_add_port_forward listens on 127.0.0.1 at the local port and
// relays every accepted connection both ways to the remote host and port, as this machine reaches them;
// the tunnel is kept in the "port_forwards" of the peer record that main_get_peer_sync answers.
// session_remove_port_forward stops the listener, ends its relays and drops the entry; a closed session's
// listeners stop (its entries stay, and the peer's next port-forward session listens on them again).
// A tunnel tells its session through the event "port_forward_status" ({"local_port", "error"}) why its
// connections fail ("Cannot connect to host:port: reason", "Cannot resolve host: host: reason"), once per cause,
// and with an empty "error" once one goes through again; a stored tunnel that cannot listen again says why.
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// Runs the tunnel operations; the reply message (success or failure) of add and remove.
std::optional<nlohmann::json> portForwardReply(Op operation, const std::vector<RecordedArg>& args);
// main_get_peer_sync: the peer record (no host facts known) with its tunnels.
std::optional<nlohmann::json> peerRecordAnswer(Op operation, const std::vector<RecordedArg>& args);
// Stops every listener and relay and forgets the entries (control::restart).
void stopPortForwards();

}  // namespace kestrio::standin
