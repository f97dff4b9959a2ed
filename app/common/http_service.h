#pragma once
// The account server's request path: every request goes through HttpService::sendRequest, which performs it
// either with the window's own HTTP client or through the core (main_http_request, then main_get_http_status
// every 100 ms), by the local option "enable-ui-http-on-core" and the core's proxy. The path never looks at the
// status code: a 4xx or 5xx answer is a normal result. All of it runs on the window's UI thread.
#include <QUrl>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace http_service {

enum class HttpMethod { get, post, put, del };
// "get", "post", "put", "delete": what the core receives.
std::string methodName(HttpMethod method);

using Headers = std::map<std::string, std::string>;

// An answer body larger than this is refused before anyone reads it, on either route.
inline constexpr size_t kMostAnswerBytes = 32u << 20;
// The failure of such an answer: "The answer is larger than 32 MB".
std::string answerTooLargeText();

struct Response {
  int statusCode = 0;
  // By name; the core reports the names in lower case, the UI client gives them as the server sent them.
  Headers headers;
  // The body as text: the UI client's bytes as they are, the core's text as the core gave it.
  std::string body;
  // The body as received where it differs from the text (the core's text encoded by a charset other than
  // UTF-8); none where the text is the bytes, so that a large body is held once.
  std::optional<std::string> encodedBytes;
  // The body as received.
  const std::string& bodyBytes() const { return encodedBytes ? *encodedBytes : body; }
};

// Without headers the request carries exactly {"Content-Type": "application/json"}; given headers are sent
// unchanged, with nothing added but what the transport itself needs. Every failure is thrown as an exception,
// also an answer body over kMostAnswerBytes.
QCoro::Task<Response> get(engine::Engine& window, QUrl url, std::optional<Headers> headers = std::nullopt);
QCoro::Task<Response> post(engine::Engine& window, QUrl url, std::optional<Headers> headers = std::nullopt,
                           std::optional<std::string> body = std::nullopt);
QCoro::Task<Response> put(engine::Engine& window, QUrl url, Headers headers, std::string body);
// DELETE ("delete" is a keyword).
QCoro::Task<Response> del(engine::Engine& window, QUrl url, Headers headers, std::string body);

// A GET on the window's own client whatever the route (pictures of avatars).
QCoro::Task<Response> getOnUiClient(engine::Engine& window, QUrl url);

class HttpService {
 public:
  static QCoro::Task<Response> sendRequest(engine::Engine& window, QUrl url, HttpMethod method,
                                           std::optional<Headers> headers, std::optional<std::string> body);

 private:
  // The core's answer text once the request for the address is done; fails when the core has no state for it.
  static QCoro::Task<std::string> _pollForResponse(engine::Engine& window, std::string url);
  static Response _parseHttpResponse(std::string answer);
  static QCoro::Task<Response> _pollUiHttp(engine::Engine& window, QUrl url, HttpMethod method,
                                           std::optional<std::string> body, Headers headers);
  static QCoro::Task<Response> _sendOnCore(engine::Engine& window, std::string url, HttpMethod method,
                                           std::optional<std::string> body, Headers headers);
};

}  // namespace http_service

namespace common {

// {"Authorization": "Bearer " + the stored "access_token"}; "Bearer " alone while signed out.
http_service::Headers getHttpHeaders(engine::Engine& window);
// The body bytes as UTF-8 text, malformed sequences replaced by U+FFFD.
std::string decode_http_response(const http_service::Response& response);
// The same text without a copy: the body bytes themselves when they are already that text, else the decoded
// text, kept in holder.
const std::string& decodedBody(const http_service::Response& response, std::string& holder);

}  // namespace common
