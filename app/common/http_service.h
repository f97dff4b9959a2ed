#pragma once
// The UI's own HTTP requests, run on the window's UI thread.
#include <QUrl>
#include <map>
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace http_service {

struct Response {
  int statusCode = 0;
  std::string body;
};

using Headers = std::map<std::string, std::string>;

// GET with the headers; throws std::runtime_error on a network failure (no status).
QCoro::Task<Response> get(engine::Engine& window, QUrl url, Headers headers);
// PUT of the body with the headers; fails as get does.
QCoro::Task<Response> put(engine::Engine& window, QUrl url, Headers headers, std::string body);

}  // namespace http_service

namespace common {

// The account's headers: the bearer token of the signed-in user, none when signed out.
http_service::Headers getHttpHeaders(engine::Engine& window);

}  // namespace common
