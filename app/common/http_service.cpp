/*
 * Sends HTTP requests by one of two routes and decodes the answers' text. The four verb functions
 * all lead to sendRequest(), which picks the route anew for each request and hands over to
 * _sendOnCore() or _pollUiHttp(); both yield the same Response type, so callers need not know
 * which one ran. The functions in common build the authorization header and read a response's body
 * as UTF-8.
 */
#include "common/http_service.h"

#include <QByteArrayView>
#include <QString>

#include "common/common.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/platform_model.h"

namespace http_service {

namespace {

constexpr const char* kRouteOption = "enable-ui-http-on-core";

Headers defaultHeaders() { return {{"Content-Type", "application/json"}}; }

}  // namespace

std::string answerTooLargeText() { return "The answer is larger than " + std::to_string(kMostAnswerBytes >> 20) + " MB"; }

std::string methodName(HttpMethod method) {
  switch (method) {
    case HttpMethod::get:
      return "get";
    case HttpMethod::post:
      return "post";
    case HttpMethod::put:
      return "put";
    case HttpMethod::del:
      // Leaves the switch for the return below, which also gives the function a result on every
      // path.
      break;
  }
  return "delete";
}

QCoro::Task<Response> HttpService::sendRequest(engine::Engine& window, QUrl url, HttpMethod method,
                                               std::optional<Headers> headers, std::optional<std::string> body) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  // The defaults apply only when no headers are given; a given map, even an empty one, replaces
  // them entirely.
  Headers sent = headers ? std::move(*headers) : defaultHeaders();
  bool onCore = common::mainGetLocalBoolOptionSync(*w, kRouteOption);
  // The proxy status is asked only when the local option is off, as either one is enough for the
  // core route.
  if (!onCore) onCore = co_await alive(models::platformFFI(*w).ffiBind().mainGetProxyStatus());
  if (onCore) {
    Response response = co_await alive(_sendOnCore(*w, url.toString().toStdString(), method, std::move(body), std::move(sent)));
    co_return response;
  }
  Response response = co_await alive(_pollUiHttp(*w, url, method, std::move(body), std::move(sent)));
  co_return response;
}

QCoro::Task<Response> get(engine::Engine& window, QUrl url, std::optional<Headers> headers) {
  return HttpService::sendRequest(window, std::move(url), HttpMethod::get, std::move(headers), std::nullopt);
}

QCoro::Task<Response> post(engine::Engine& window, QUrl url, std::optional<Headers> headers, std::optional<std::string> body) {
  return HttpService::sendRequest(window, std::move(url), HttpMethod::post, std::move(headers), std::move(body));
}

QCoro::Task<Response> put(engine::Engine& window, QUrl url, Headers headers, std::string body) {
  return HttpService::sendRequest(window, std::move(url), HttpMethod::put, std::move(headers), std::move(body));
}

QCoro::Task<Response> del(engine::Engine& window, QUrl url, Headers headers, std::string body) {
  return HttpService::sendRequest(window, std::move(url), HttpMethod::del, std::move(headers), std::move(body));
}

}  // namespace http_service

namespace common {

http_service::Headers getHttpHeaders(engine::Engine& window) {
  const std::string token = models::platformFFI(window).ffiBind().mainGetLocalOption("access_token");
  // Holds no Content-Type, and passing this map to a request also drops the default one, so a
  // caller that needs it must add it.
  return {{"Authorization", "Bearer " + token}};
}

std::string decode_http_response(const http_service::Response& response) {
  std::string holder;
  const std::string& text = decodedBody(response, holder);
  // Comparing addresses tells whether the text was converted into holder or still lies in the
  // response. The result is returned by value because holder ends with this call.
  return &text == &holder ? std::move(holder) : text;
}

// Avoids copying a body that needs no conversion. The reference points into either response or
// holder, so both must outlive its use, and holder stays unchanged when the body is returned
// directly.
const std::string& decodedBody(const http_service::Response& response, std::string& holder) {
  // Valid UTF-8 without a byte-order mark is its own text; the rest goes through the replacing conversion,
  // which also drops the mark.
  const std::string& received = response.bodyBytes();
  const QByteArrayView bytes(received);
  if (!bytes.startsWith("\xEF\xBB\xBF") && bytes.isValidUtf8()) return received;
  holder = QString::fromUtf8(received).toStdString();
  return holder;
}

}  // namespace common
