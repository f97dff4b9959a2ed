/*
 * One thread accepts loopback connections and hands each to a worker thread of its own, which
 * reads one request with blocking calls, notes the path and sends the stored file as its delivery
 * mode says. A single mutex guards the files, the request list, the open handles and the flags,
 * and the condition variable wakes held responses on release or stop. Destruction shuts the
 * sockets down first, so that blocked threads return and can be joined.
 */
#include "package_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include "macos/security/code_signature.h"

namespace update_test {

namespace asio = boost::asio;
using asio::ip::tcp;

// Port 0 lets the system choose a free port. It is read back before the thread starts, and the
// acceptor is listening by then, so url() can be used as soon as the constructor returns.
PackageServer::PackageServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  port_ = acceptor_.local_endpoint().port();
  acceptor_thread_ = std::thread([this] { acceptLoop(); });
}

PackageServer::~PackageServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int connection : connections_) ::shutdown(connection, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  // The accept thread adds to workers_, so it has to end before that list is walked without the
  // lock.
  acceptor_thread_.join();
  for (auto& worker : workers_) worker.join();
}

void PackageServer::serve(const std::string& path, std::string body, Delivery delivery) {
  std::lock_guard lock(mutex_);
  files_[path] = File{std::move(body), delivery};
}

std::string PackageServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> PackageServer::requested() {
  std::lock_guard lock(mutex_);
  return requested_;
}

void PackageServer::release() {
  {
    std::lock_guard lock(mutex_);
    // The flag stays set, so a held response that starts later goes out without waiting.
    released_ = true;
  }
  changed_.notify_all();
}

bool PackageServer::holding() {
  std::lock_guard lock(mutex_);
  return holding_ > 0;
}

void PackageServer::acceptLoop() {
  while (true) {
    boost::system::error_code error;
    tcp::socket socket(io_);
    acceptor_.accept(socket, error);
    std::lock_guard lock(mutex_);
    if (error || stopping_) return;
    // The handle is noted before the move on the next line, which leaves this socket without one.
    connections_.push_back(socket.native_handle());
    workers_.emplace_back([this, s = std::move(socket)]() mutable { respond(std::move(s)); });
  }
}

void PackageServer::respond(tcp::socket socket) {
  answer(socket);
  std::lock_guard lock(mutex_);
  // The handle leaves the list before the socket closes at the end of this function. Otherwise the
  // destructor could shut down a number the system had already given to something else.
  connections_.erase(std::remove(connections_.begin(), connections_.end(), socket.native_handle()), connections_.end());
}

void PackageServer::answer(tcp::socket& socket) {
  boost::system::error_code error;
  asio::streambuf request;
  asio::read_until(socket, request, "\r\n\r\n", error);
  if (error) return;
  std::string line(asio::buffers_begin(request.data()), asio::buffers_end(request.data()));
  // For "GET /a.dmg HTTP/1.1" start is 4 and the next space is at 10, which gives the six
  // characters "/a.dmg".
  const size_t start = line.find(' ') + 1;
  const std::string path = line.substr(start, line.find(' ', start) - start);
  File file;
  bool found = false;
  {
    std::lock_guard lock(mutex_);
    requested_.push_back(path);
    auto it = files_.find(path);
    if (it != files_.end()) {
      file = it->second;
      found = true;
    }
  }
  if (!found) {
    asio::write(socket, asio::buffer(std::string("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")),
                error);
    return;
  }
  // The full length is announced in each mode, which is how a client can tell that a truncated
  // body is incomplete.
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                             std::to_string(file.body.size()) + "\r\nConnection: close\r\n\r\n";
  asio::write(socket, asio::buffer(header), error);
  const size_t half = file.body.size() / 2;
  switch (file.delivery) {
    case Delivery::whole:
      asio::write(socket, asio::buffer(file.body), error);
      break;
    case Delivery::truncated:
      asio::write(socket, asio::buffer(file.body.data(), half), error);
      break;
    case Delivery::held: {
      asio::write(socket, asio::buffer(file.body.data(), half), error);
      std::unique_lock lock(mutex_);
      ++holding_;
      changed_.notify_all();
      // After 30 seconds without a release, or on stop, the second half is not sent and the
      // connection ends short.
      const bool go = changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_ || stopping_; });
      --holding_;
      const bool send = go && released_ && !stopping_;
      lock.unlock();
      if (send) asio::write(socket, asio::buffer(file.body.data() + half, file.body.size() - half), error);
      break;
    }
  }
}

std::string signedPackage(const std::string& content, const std::string& identity) {
  return content + "\n" + macos::security::kSignatureRecord + identity + "\n";
}

}  // namespace update_test
