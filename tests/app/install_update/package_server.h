#pragma once
// A small HTTP server on 127.0.0.1 (a port of its own) serving update packages: whole, cut short (the
// connection closes before the announced length), or held half-way until released or stopped.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace update_test {

class PackageServer {
 public:
  enum class Delivery { whole, truncated, held };

  PackageServer();
  ~PackageServer();
  PackageServer(const PackageServer&) = delete;
  PackageServer& operator=(const PackageServer&) = delete;

  void serve(const std::string& path, std::string body, Delivery delivery = Delivery::whole);
  // "http://127.0.0.1:<port>" + path
  std::string url(const std::string& path) const;
  // The paths asked for, in order.
  std::vector<std::string> requested();
  // Held responses send the rest of their body.
  void release();
  // True once a held response has sent its first half.
  bool holding();

 private:
  struct File {
    std::string body;
    Delivery delivery;
  };
  void acceptLoop();
  void respond(boost::asio::ip::tcp::socket socket);
  void answer(boost::asio::ip::tcp::socket& socket);

  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, File> files_;
  std::vector<std::string> requested_;
  std::vector<int> connections_;
  std::vector<std::thread> workers_;
  bool released_ = false;
  bool stopping_ = false;
  int holding_ = 0;
  std::thread acceptor_thread_;
};

// A package whose trailing record names the signer.
std::string signedPackage(const std::string& content, const std::string& identity);

}  // namespace update_test
