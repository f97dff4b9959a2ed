/*
 * Starts the servers that the transport tests talk to, some as child programs and some as
 * coroutines inside the test process. For a child program, a subclass gives RealServer a function
 * that turns a port and a directory into an argument list; RealServer picks the port, spawns the
 * program and polls until that very process is seen listening, or tries again on another port.
 * In-process servers hand each accepted socket to a handler coroutine, all on one io_context
 * thread. The TLS certificates are made once per test process by running openssl and are shared
 * from then on.
 */
#include "servers.h"

#include "stream/coroutine_frame.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "bytes_codec/framed_connection.h"
#include "protos/rendezvous_envelope.h"
#include "protos/rendezvous_messages.h"
#include "support/child_process.h"
#include "support/files.h"

namespace transport_test {

namespace asio = boost::asio;
using asio::ip::tcp;

// Binding port 0 lets the kernel choose. The acceptor closes on return, so another program may
// bind the port before the caller does; RealServer retries for that reason.
std::uint16_t free_port(const std::string& address) {
  asio::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::make_address(address), 0));
  return acceptor.local_endpoint().port();
}

// Tries a fresh socket every 20 ms. Success only shows that somebody listens, not who. A zero
// limit returns false without a single attempt.
bool wait_for_port(const std::string& address, std::uint16_t port, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  asio::io_context context;
  while (std::chrono::steady_clock::now() < deadline) {
    tcp::socket socket(context);
    boost::system::error_code code;
    socket.connect(tcp::endpoint(asio::ip::make_address(address), port), code);
    if (!code) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

RefusingPort::RefusingPort(const std::string& address, std::uint16_t port) {
  const auto endpoint = tcp::endpoint(asio::ip::make_address(address), port);
  socket_.open(endpoint.protocol());
  socket_.bind(endpoint);  // without SO_REUSEADDR, so that nobody else binds the port
}

namespace {

// The inodes of the sockets listening on address:port (IPv4), as the kernel lists them.
std::vector<std::string> listening_inodes(const std::string& address, std::uint16_t port) {
  const auto bytes = asio::ip::make_address_v4(address).to_bytes();
  std::uint32_t raw = 0;
  std::memcpy(&raw, bytes.data(), sizeof raw);
  char local[16];
  std::snprintf(local, sizeof local, "%08X:%04X", raw, port);
  std::vector<std::string> inodes;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    // 0A is the LISTEN state. Accepted connections carry the same local address and port as their
    // listener and would match without this check.
    if (from == local && state == "0A") inodes.push_back(inode);
  }
  return inodes;
}

// Whether the process holds the socket listening on address:port: a server another test started
// on the same port answers too, and goes away with that test.
bool holds_listener(pid_t pid, const std::string& address, std::uint16_t port) {
  const std::vector<std::string> inodes = listening_inodes(address, port);
  // A process that is already gone yields an empty listing through the error code, and a
  // descriptor closed meanwhile yields an empty link target. Both count as no match instead of
  // throwing.
  std::error_code code;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", code)) {
    std::error_code unreadable;
    const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
    for (const std::string& inode : inodes) {
      if (target == "socket:[" + inode + "]") return true;
    }
  }
  return false;
}

pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  const pid_t pid = ::fork();
  // The parent returns here, and so does a failed fork with -1. Everything below runs in the
  // child, which either becomes the program or exits with 127 when exec fails.
  if (pid != 0) return pid;
  // Appending lets several programs run in turn share one log, as the openssl steps do.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  const int in = ::open("/dev/null", O_RDONLY);
  if (in >= 0) ::dup2(in, 0);
  std::vector<char*> args;
  // The pointers borrow from the strings in argv, which stay alive until exec replaces the
  // process; execvp needs the closing null.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log)
    : pid_(spawn(argv, log)) {}

ChildProcess::~ChildProcess() {
  // A pid of -1 passed to kill would signal every process the user may signal, and a child whose
  // status is known has ended, so its number may belong to another process by now.
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGTERM);
  if (!norvane_test::wait_exit(pid_, std::chrono::seconds(2))) norvane_test::stop_child(pid_);
}

std::optional<int> ChildProcess::ended() {
  // Polls without waiting and keeps the result, because an exit status can be collected from the
  // kernel only once. Later calls and the destructor rely on the stored value.
  if (!status_ && pid_ > 0) status_ = norvane_test::wait_exit(pid_, std::chrono::milliseconds(0));
  return status_;
}

int run_program(const std::vector<std::string>& argv, const std::filesystem::path& log) {
  const pid_t pid = spawn(argv, log);
  const auto status = norvane_test::wait_exit(pid, std::chrono::seconds(20));
  if (!status) {
    norvane_test::stop_child(pid);
    return -1;
  }
  return *status;
}

const TestCertificates& test_certificates() {
  // Declared before the certificates so that the directory outlives them; it lasts until the test
  // process exits. The lambda runs on the first call only, but if it throws, the next call runs it
  // again.
  static norvane_test::TempDir dir("norvane-transport-certs");
  static const TestCertificates certificates = [] {
    const auto& base = dir.path();
    const auto log = base / "openssl.log";
    const std::string ca_key = (base / "ca.key").string();
    const std::string ca = (base / "ca.pem").string();
    const std::string key = (base / "server.key").string();
    const std::string request = (base / "server.csr").string();
    const std::string certificate = (base / "server.pem").string();
    const std::string extensions = (base / "server.ext").string();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // openssl reads it. In "IP:::1" the first colon ends the type and "::1" is the address.
    std::ofstream(extensions) << "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n"
                                 "basicConstraints=CA:FALSE\n";
    // The order matters: the first step makes the CA key and certificate, the second the server
    // key and request, and the third signs that request with the CA from the first.
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Norvane Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", request, "-subj", "/CN=localhost"},
        {"openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
         "-out", certificate, "-days", "2", "-extfile", extensions},
    };
    for (const auto& step : steps) {
      if (run_program(step, log) != 0) throw std::runtime_error("openssl failed, see " + log.string());
    }
    return TestCertificates{ca, certificate, key};
  }();
  return certificates;
}

RealServer::RealServer(
    const std::string& name,
    const std::function<std::vector<std::string>(std::uint16_t, const std::filesystem::path&)>& command,
    const std::string& address)
    : dir_("norvane-transport-" + name) {
  // One deadline covers all attempts together, so retries do not extend the 40 s.
  const auto deadline = std::chrono::steady_clock::now() + kStartBound;
  for (int attempt = 1;; ++attempt) {
    port_ = free_port(address);
    const auto log = dir_.path() / ("server-" + std::to_string(attempt) + ".log");
    // The command is built anew for each attempt, so a configuration file is rewritten with the
    // new port, while each attempt keeps its own log.
    process_ = std::make_unique<ChildProcess>(command(port_, dir_.path()), log);
    bool taken = false;
    const std::string why = wait_started(address, deadline, taken);
    if (why.empty()) return;
    // Stops the child before its log is read or the next attempt begins.
    process_.reset();
    // Only a lost port is worth another try. A timeout leaves taken false and throws at once, as
    // does the fifth lost port.
    if (taken && attempt < kAttempts) continue;
    throw std::runtime_error(name + " did not start: " + why + "\nits log's last lines:\n" +
                             norvane_test::last_lines(log));
  }
}

std::string RealServer::wait_started(const std::string& address, std::chrono::steady_clock::time_point deadline,
                                     bool& taken) {
  const std::string where = address + ":" + std::to_string(port_);
  while (std::chrono::steady_clock::now() < deadline) {
    if (wait_for_port(address, port_, std::chrono::milliseconds(100))) {
      // Looks only at the descriptors of the spawned process itself, so a server that moved to the
      // background would be mistaken for another program. The commands below therefore keep theirs
      // in the foreground.
      if (holds_listener(process_->pid(), address, port_)) return "";
      // Another program listens there; ours cannot have the port.
      taken = true;
      return "another program took " + where;
    }
    if (const std::optional<int> status = process_->ended()) {
      // A program that ends before it listens most often lost its port to another.
      taken = true;
      return "it ended with status " + std::to_string(*status) + " before it listened on " + where;
    }
  }
  return "it did not listen on " + where + " within " + std::to_string(kStartBound.count()) + " s";
}

// The lambda may capture login by reference because RealServer calls the command only inside its
// constructor and does not store it. The same holds for the servers below.
MicrosocksServer::MicrosocksServer(std::optional<Login> login)
    : RealServer("microsocks", [&](std::uint16_t port, const std::filesystem::path&) {
        std::vector<std::string> argv = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
        if (login) argv.insert(argv.end(), {"-u", login->user, "-P", login->password});
        return argv;
      }) {}

TinyproxyServer::TinyproxyServer(std::optional<Login> login)
    : RealServer("tinyproxy", [&](std::uint16_t port, const std::filesystem::path& dir) {
        const auto config = dir / "tinyproxy.conf";
        std::ofstream file(config);
        file << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nMaxClients 50\nLogLevel Info\n";
        // Without this line the proxy asks for no login.
        if (login) file << "BasicAuth " << login->user << " " << login->password << "\n";
        file.close();
        return std::vector<std::string>{"tinyproxy", "-d", "-c", config.string()};
      }) {}

// Accepts TLS on the port RealServer picked and forwards the plain bytes to backend_port, where
// the caller's own server has to listen.
StunnelServer::StunnelServer(std::uint16_t backend_port)
    : RealServer("stunnel", [&](std::uint16_t port, const std::filesystem::path& dir) {
        const auto& certificates = test_certificates();
        const auto config = dir / "stunnel.conf";
        std::ofstream(config) << "foreground = yes\npid =\n[proxy]\naccept = 127.0.0.1:" << port
                              << "\nconnect = 127.0.0.1:" << backend_port
                              << "\ncert = " << certificates.server_certificate.string()
                              << "\nkey = " << certificates.server_key.string() << "\n";
        return std::vector<std::string>{"stunnel4", config.string()};
      }) {}

// The script turns TLS on when sys.argv has more than two entries: script and port make two,
// certificate and key bring it to four. The default for path lets echo be called with or without
// that second argument.
PythonWebSocketServer::PythonWebSocketServer(bool tls)
    : RealServer("websockets", [&](std::uint16_t port, const std::filesystem::path& dir) {
        const auto script = dir / "echo.py";
        std::ofstream(script) << R"PY(import asyncio, ssl, sys
import websockets

async def echo(socket, path=None):
    async for message in socket:
        await socket.send(message)

async def main():
    context = None
    if len(sys.argv) > 2:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
    async with websockets.serve(echo, "127.0.0.1", int(sys.argv[1]), ssl=context):
        await asyncio.Future()

asyncio.run(main())
)PY";
        std::vector<std::string> argv = {"/usr/bin/python3", script.string(), std::to_string(port)};
        if (tls) {
          const auto& certificates = test_certificates();
          argv.push_back(certificates.server_certificate.string());
          argv.push_back(certificates.server_key.string());
        }
        return argv;
      }) {}

// The acceptor listens as soon as it is built, so clients may connect before the thread runs. With
// port 0, port_ holds the number the kernel chose.
InProcessServer::InProcessServer(Handler handler, const std::string& address, std::uint16_t port)
    : acceptor_(context_, tcp::endpoint(asio::ip::make_address(address), port)),
      port_(acceptor_.local_endpoint().port()),
      handler_(std::move(handler)) {
  // Spawned before the thread starts, since run() returns at once when the context has no work.
  asio::co_spawn(
      context_,
      [this]() -> asio::awaitable<void> {
        while (true) {
          boost::system::error_code code;
          tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, code));
          // A failed accept ends the loop, and no further connections are taken.
          if (code) co_return;
          // Detached, so the next accept does not wait for this connection, and an exception from
          // the handler is dropped. All handlers share one thread: one that blocks stalls the
          // others.
          asio::co_spawn(context_, handler_(std::move(socket)), asio::detached);
        }
      },
      asio::detached);
  thread_ = std::thread([this] { context_.run(); });
}

InProcessServer::~InProcessServer() {
  // The pending accept would keep run() going forever, so the context is stopped first. The join
  // then ensures no coroutine is running while the members are destroyed.
  context_.stop();
  thread_.join();
}

InProcessServer::Handler rendezvous_double() { return serve_rendezvous; }

// Returns a copy under the lock and leaves the list as it is, so a later call returns the earlier
// requests again.
std::vector<std::string> RequestLog::taken() {
  std::lock_guard guard(lock);
  return requests;
}

InProcessServer::Handler fake_http_proxy(FakeProxyScript script, std::shared_ptr<RequestLog> log) {
  // The coroutine reaches script and log through this closure, which must outlive it;
  // InProcessServer keeps it in handler_.
  return [script, log](tcp::socket socket) -> asio::awaitable<void> {
    boost::system::error_code code;
    std::string request;
    co_await asio::async_read_until(socket, asio::dynamic_buffer(request), "\r\n\r\n",
                                    asio::redirect_error(asio::use_awaitable, code));
    if (code) co_return;
    {
      // Logged before any answer or close, so a test that has seen either finds the request here.
      // The block releases the lock before the next co_await.
      std::lock_guard guard(log->lock);
      log->requests.push_back(request);
    }
    if (script.close_at_once) co_return;
    if (!script.response.empty()) {
      co_await asio::async_write(socket, asio::buffer(script.response),
                                 asio::redirect_error(asio::use_awaitable, code));
    }
    if (script.then_rendezvous) co_return co_await serve_rendezvous(std::move(socket));
    char sink[256];
    // Returning would close the socket, so incoming bytes are read and discarded until the peer
    // closes or an error occurs. A failed write above skips the loop.
    while (!code) {
      co_await socket.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, code));
    }
  };
}

asio::awaitable<void> serve_rendezvous(tcp::socket socket) {
  boost::system::error_code code;
  // Read before the socket is moved into the connection. Behind a proxy this is the proxy's
  // outgoing port, not the client's.
  const auto peer = socket.remote_endpoint(code);
  tov_common::bytes_codec::TcpFramedConnection connection(std::move(socket));
  while (true) {
    auto read = co_await connection.read_frame();
    if (!read.frame) co_return;
    auto envelope = tov_common::protos::read_rendezvous_envelope(read.frame->text());
    // Anything that is not a readable probe is skipped without an answer, and the connection stays
    // open.
    if (!envelope || envelope->member_field() != tov_common::protos::kNatProbeMember) continue;
    tov_common::protos::Message answer(tov_common::protos::nat_probe_answer_schema());
    answer.set_int32(tov_common::protos::nat_probe_answer_field::kPort, peer.port());
    tov_common::protos::RendezvousEnvelope reply;
    reply.set_member(tov_common::protos::kNatProbeAnswerMember, std::move(answer));
    auto bytes = tov_common::protos::write_rendezvous_envelope(reply);
    // A true result means the write failed, which ends the connection.
    if (co_await connection.write_frame(*bytes)) co_return;
  }
}

}  // namespace transport_test
