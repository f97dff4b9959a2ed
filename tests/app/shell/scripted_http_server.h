#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

// An HTTP server on 127.0.0.1 answering each request with the next scripted status and body; once they run out,
// with 500, or with the last one again when `repeatLast`.
class ScriptedHttpServer {
 public:
  explicit ScriptedHttpServer(std::deque<std::pair<int, std::string>> answers, bool repeatLast = false)
      : answers_(std::move(answers)), repeatLast_(repeatLast) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
      }
    });
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
  }
  std::vector<std::string> requestLines;

 private:
  void answer(QTcpSocket* socket) {
    QByteArray& request = pending_[socket];
    request += socket->readAll();
    if (!request.contains("\r\n\r\n")) return;  // the head is not all here yet
    requestLines.push_back(request.left(request.indexOf("\r\n")).toStdString());
    auto [status, body] = answers_.empty() ? std::make_pair(500, std::string()) : answers_.front();
    if (answers_.size() > 1 || (!answers_.empty() && !repeatLast_)) answers_.pop_front();
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(reply.data(), static_cast<qint64>(reply.size()));
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  std::deque<std::pair<int, std::string>> answers_;
  bool repeatLast_;
  std::map<QTcpSocket*, QByteArray> pending_;
};
