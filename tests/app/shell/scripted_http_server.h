/*
 * Plays an HTTP server inside the test process, on Qt's event loop. Bytes from each connection
 * collect in a buffer of their own until a whole request is there; it is then recorded, and unless
 * the server is silent a scripted reply is sent and the connection closed. The loop must keep
 * running while a client waits, since a blocking wait on the same thread would hold back the
 * reply.
 */
#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

// An HTTP server on 127.0.0.1 answering each request with the next scripted status and body; once they run out,
// with 500, or with the last one again when `repeatLast`. A silent server reads requests and never answers.
class ScriptedHttpServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };
  struct Silent {
    // An explicit constructor keeps a bare {} from being turned into Silent; a caller has to name
    // the type.
    explicit Silent() = default;
  };

  explicit ScriptedHttpServer(std::deque<std::pair<int, std::string>> answers, bool repeatLast = false)
      : answers_(std::move(answers)), repeatLast_(repeatLast) {
    listen();
  }
  explicit ScriptedHttpServer(Silent) : silent_(true) { listen(); }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  std::vector<std::string> requestLines;
  std::vector<Request> requests;

 private:
  void listen() {
    // No port is given, so the system picks a free one. Clients have to take the address from
    // url().
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
      }
    });
  }
  void answer(QTcpSocket* socket) {
    // One request may arrive in several pieces, and each call adds to what this socket has sent so
    // far.
    QByteArray& request = pending_[socket];
    request += socket->readAll();
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    if (headEnd < 0) return;  // the head is not all here yet
    Request parsed;
    const QList<QByteArray> lines = request.left(headEnd).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Only the first colon separates, so "Host: a:80" is stored as host with the value a:80. A
      // repeated header keeps its last value.
      if (colon > 0) parsed.headers[line.left(colon).trimmed().toLower().toStdString()] = line.mid(colon + 1).trimmed().toStdString();
    }
    // Without a Content-Length the body is taken as empty.
    const size_t length = parsed.headers.count("content-length") ? std::stoul(parsed.headers["content-length"]) : 0;
    // The 4 is the length of the blank-line separator: with headEnd at 60 and a length of 10, the
    // request is complete at 74 bytes.
    if (static_cast<size_t>(request.size() - headEnd - 4) < length) return;  // the body is not all here yet
    parsed.body = request.mid(headEnd + 4, static_cast<qsizetype>(length)).toStdString();
    // value() gives an empty array for a missing part, where indexing would go out of range.
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    parsed.method = first.value(0).toStdString();
    parsed.path = first.value(1).toStdString();
    requestLines.push_back(request.left(request.indexOf("\r\n")).toStdString());
    requests.push_back(std::move(parsed));
    // Emptied so that later bytes on this socket start a new request.
    request.clear();
    if (silent_) return;
    auto [status, body] = answers_.empty() ? std::make_pair(500, std::string()) : answers_.front();
    // With answers 200 and 404, the third request gets 404 again if repeatLast is set, and 500
    // otherwise.
    if (answers_.size() > 1 || (!answers_.empty() && !repeatLast_)) answers_.pop_front();
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    // Qt sends the data still waiting to be written before it closes the connection.
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::deque<std::pair<int, std::string>> answers_;
  bool repeatLast_ = false;
  std::map<QTcpSocket*, QByteArray> pending_;
  bool silent_ = false;
};
