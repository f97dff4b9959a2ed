/*
 * Runs a small rendezvous server inside the test process and answers NAT probes with the port each
 * came from. The constructor finds two adjacent free ports, starts an accept loop on each and runs
 * both on one background thread. Each loop reads one framed request per connection, records it and
 * replies according to the settings. Tests change those settings and read the probes from their
 * own thread, so this state is shared under one mutex.
 */
#include "rendezvous_double.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bytes_codec/framed_connection.h"
#include "protos/rendezvous_envelope.h"
#include "protos/rendezvous_messages.h"
#include "stream/coroutine_frame.h"

namespace handler_test {
namespace {

namespace asio = boost::asio;
namespace protos = tov_common::protos;
using asio::ip::tcp;

// Each step runs only if the ones before succeeded. On failure the acceptor is closed again,
// because open would fail on one left open when the next port is tried.
bool listen_on(tcp::acceptor& acceptor, std::uint16_t port) {
  boost::system::error_code error;
  acceptor.open(tcp::v4(), error);
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind({asio::ip::address_v4::loopback(), port}, error);
  if (!error) acceptor.listen(16, error);
  if (error && acceptor.is_open()) acceptor.close();
  return !error;
}

protos::RendezvousEnvelope answer(int port, const std::optional<ServerListUpdate>& update) {
  protos::Message reply(protos::nat_probe_answer_schema());
  reply.set_int32(protos::nat_probe_answer_field::kPort, port);
  // Without an update the list field is left out entirely, which a client can tell apart from an
  // empty list.
  if (update) {
    protos::Message list(protos::rendezvous_server_list_schema());
    list.set_int32(protos::server_list_field::kSerial, update->serial);
    for (const std::string& server : update->servers) {
      list.add_text(protos::server_list_field::kServers, server);
    }
    reply.set_message(protos::nat_probe_answer_field::kServerList, std::move(list));
  }
  protos::RendezvousEnvelope envelope;
  envelope.set_member(protos::kNatProbeAnswerMember, std::move(reply));
  return envelope;
}

}  // namespace

RendezvousDouble::RendezvousDouble() {
  // Starting from the process id keeps test processes running side by side apart: pid 12345 begins
  // with ports 42346 and 42345. The step of 2 moves on to a pair that shares no port with the
  // last.
  for (std::uint16_t port = 30001 + static_cast<std::uint16_t>(getpid() % 20000);; port += 2) {
    if (listen_on(first_, port) && listen_on(second_, port - 1)) break;
    // The first port may have been free while its neighbour was not. The second acceptor needs no
    // such step, as listen_on closes it when it fails.
    if (first_.is_open()) first_.close();
    if (port > 60000) {
      ADD_FAILURE() << "no two adjacent free ports";
      return;
    }
  }
  // Both loops are queued before the thread starts, since a context without work would let run
  // return at once.
  accept_on(first_, 0);
  accept_on(second_, 1);
  thread_ = std::thread([this] { runtime_.run(); });
}

RendezvousDouble::~RendezvousDouble() {
  // Stopping ends run even though both loops still wait for connections. The thread is joined
  // before the members it uses are destroyed; it is not joinable if no ports were found.
  runtime_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string RendezvousDouble::address() const {
  return "127.0.0.1:" + std::to_string(first_.local_endpoint().port());
}

void RendezvousDouble::set_second_port_offset(int offset) {
  // The server thread reads this under the same lock, so a change applies to the next probe and
  // not to one half answered.
  std::lock_guard guard(lock_);
  offset_ = offset;
}

void RendezvousDouble::set_second_port_silent_probes(int count) {
  std::lock_guard guard(lock_);
  silent_ = count;
}

void RendezvousDouble::set_update(std::optional<ServerListUpdate> update) {
  std::lock_guard guard(lock_);
  update_ = std::move(update);
}

std::vector<RendezvousDouble::Probe> RendezvousDouble::probes() const {
  std::lock_guard guard(lock_);
  // Returns a copy, so the caller can go through it while further probes arrive.
  return probes_;
}

void RendezvousDouble::accept_on(tcp::acceptor& acceptor, int server) {
  asio::co_spawn(
      runtime_,
      [this, &acceptor, server]() -> asio::awaitable<void> {
        for (;;) {
          boost::system::error_code error;
          tcp::socket socket =
              co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
          if (error) co_return;
          // Taken before the socket is moved into the framed connection, after which it could no
          // longer be asked.
          const std::uint16_t peer_port = socket.remote_endpoint().port();
          tov_common::bytes_codec::TcpFramedConnection connection(std::move(socket));
          auto frame = co_await connection.read_frame();
          // Leaving the iteration destroys the connection and so closes it; the loop then accepts
          // the next one.
          if (!frame.frame) continue;
          const std::string_view bytes(reinterpret_cast<const char*>(frame.frame->data()),
                                       frame.frame->size());
          auto envelope = protos::read_rendezvous_envelope(bytes);
          if (!envelope || envelope->member_field() != protos::kNatProbeMember) continue;
          std::optional<protos::RendezvousEnvelope> reply;
          {
            // The lock covers recording and building the reply but ends before the write, so it is
            // not held while the coroutine is suspended.
            std::lock_guard guard(lock_);
            probes_.push_back(
                {server, peer_port, envelope->member()->int32(protos::nat_probe_field::kSerial)});
            // The probe is already recorded at this point, so silent ones count in probes(). Only
            // the second port uses up the silent count.
            if (server == 1 && silent_ > 0) {
              --silent_;
            } else {
              // With an offset of 2 and a peer on port 40000, the first port answers 40000 and the
              // second 40002.
              reply = answer(peer_port + (server == 1 ? offset_ : 0), update_);
            }
          }
          if (!reply) continue;
          auto payload = protos::write_rendezvous_envelope(*reply);
          if (payload) co_await connection.write_frame(*payload);
        }
      },
      asio::detached);
}

}  // namespace handler_test
