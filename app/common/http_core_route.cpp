// The core route of the request path: main_http_request, then main_get_http_status every 100 ms. The core keys a
// request's state by its address, so requests to one address run in turn.
#include <QDebug>
#include <QStringEncoder>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "common/http_service.h"
#include "common/one_shot_gate.h"
#include "common/server_error_text.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "engine/ui_tasks.h"
#include "models/platform_model.h"
#include "utils/bounded_json.h"
#include "utils/masked_secrets.h"

namespace http_service {

namespace {

using Json = bounded_json::Json;

constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr const char* kRunning = " ";
constexpr size_t kMostLoggedAnswerChars = 2000;

// The latest request of each address of the window.
struct AddressTurns {
  std::map<std::string, std::shared_ptr<common::OneShotGate>> latest;
};

// Ends a request's turn however the request ends.
class TurnHolder {
 public:
  TurnHolder(engine::Engine& window, std::string url, std::shared_ptr<common::OneShotGate> turn)
      : window_(engine::guard(window)), turns_(&window.global<AddressTurns>()), url_(std::move(url)), turn_(std::move(turn)) {}
  ~TurnHolder() {
    turn_->open();
    if (!window_.alive()) return;
    auto it = turns_->latest.find(url_);
    if (it != turns_->latest.end() && it->second == turn_) turns_->latest.erase(it);
  }
  TurnHolder(const TurnHolder&) = delete;
  TurnHolder& operator=(const TurnHolder&) = delete;

 private:
  engine::LifetimeGuard window_;
  AddressTurns* turns_;
  std::string url_;
  std::shared_ptr<common::OneShotGate> turn_;
};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The body text as bytes of the answer's charset: UTF-8 for JSON without one, the named one, else Latin-1; none
// for UTF-8, whose bytes are the text itself.
std::optional<std::string> encodedBody(const std::string& body, const Headers& headers) {
  auto it = headers.find("content-type");
  std::string charset = "latin1";
  if (it != headers.end()) {
    const std::string type = lower(it->second);
    const size_t named = type.find("charset=");
    if (named != std::string::npos) {
      charset = type.substr(named + 8);
      charset = charset.substr(0, charset.find(';'));
      if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') charset = charset.substr(1, charset.size() - 2);
    } else if (type.find("json") != std::string::npos) {
      charset = "utf-8";
    }
  }
  if (charset == "utf-8" || charset == "utf8") return std::nullopt;
  QStringEncoder encoder(charset.c_str());
  if (!encoder.isValid()) throw std::runtime_error("Unsupported charset " + charset);
  const QString text = QString::fromUtf8(body);
  if (charset == "latin1" || charset == "iso-8859-1") {
    for (QChar c : text) {
      if (c.unicode() > 0xFF) throw std::runtime_error("The body cannot be encoded in " + charset);
    }
  }
  QByteArray bytes = encoder.encode(text);
  if (encoder.hasError()) throw std::runtime_error("The body cannot be encoded in " + charset);
  return bytes.toStdString();
}

// The answer text is let go once read, and the body moved out of the document.
Response parsedAnswer(std::string& answer) {
  Json json = bounded_json::parseOrDiscarded(answer);
  answer = std::string();
  if (!json.is_object()) throw std::runtime_error("The answer is not a JSON object");
  auto body = json.find("body");
  if (body == json.end() || !body->is_string()) throw std::runtime_error("\"body\" is not a text");
  auto status = json.find("status_code");
  if (status == json.end() || !status->is_number_integer()) throw std::runtime_error("\"status_code\" is not an integer");
  Response response;
  auto headers = json.find("headers");
  if (headers != json.end() && !headers->is_null()) {
    if (!headers->is_object()) throw std::runtime_error("\"headers\" is not an object");
    for (const auto& [name, value] : headers->items()) {
      if (!value.is_string()) throw std::runtime_error("the header \"" + name + "\" is not a text");
      response.headers[name] = value.get<std::string>();
    }
  }
  response.statusCode = status->get<int>();
  response.body = std::move(body->get_ref<std::string&>());
  json = Json();
  response.encodedBytes = encodedBody(response.body, response.headers);
  return response;
}

}  // namespace

Response HttpService::_parseHttpResponse(std::string answer) {
  // Kept for the log line of a failure: the answer's start.
  const std::string start = answer.substr(0, kMostLoggedAnswerChars * 4);
  try {
    return parsedAnswer(answer);
  } catch (const std::exception& error) {
    const std::string shown = utils::maskedText(common::oneLineText(start, kMostLoggedAnswerChars));
    qDebug().noquote() << QString::fromStdString("Failed to parse response: " + shown + "; error: " + error.what());
    throw std::runtime_error(std::string("Failed to parse response: ") + error.what());
  }
}

QCoro::Task<std::string> HttpService::_pollForResponse(engine::Engine& window, std::string url) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  while (true) {
    std::optional<std::string> state = co_await alive(models::platformFFI(*w).ffiBind().mainGetHttpStatus(url));
    if (!state) throw std::runtime_error("The HTTP request failed");
    if (*state != kRunning) co_return *state;
    co_await alive(engine::delay(kPollInterval));
  }
}

QCoro::Task<Response> HttpService::_sendOnCore(engine::Engine& window, std::string url, HttpMethod method,
                                               std::optional<std::string> body, Headers headers) {
  auto alive = engine::guard(window);
  engine::Engine* w = &window;
  auto& latest = w->global<AddressTurns>().latest[url];
  std::shared_ptr<common::OneShotGate> previous = latest;
  auto mine = std::make_shared<common::OneShotGate>();
  latest = mine;
  TurnHolder holder(*w, url, mine);
  co_await alive(common::passing(previous));
  const std::string header = Json(headers).dump();
  co_await alive(models::platformFFI(*w).ffiBind().mainHttpRequest(url, methodName(method), body, header));
  std::string answer = co_await alive(_pollForResponse(*w, url));
  // The core's answer holds the body as JSON text with escapes and the headers besides: a quarter more room.
  if (answer.size() > kMostAnswerBytes + kMostAnswerBytes / 4) throw std::runtime_error(answerTooLargeText());
  Response response = _parseHttpResponse(std::move(answer));
  if (response.bodyBytes().size() > kMostAnswerBytes) throw std::runtime_error(answerTooLargeText());
  co_return response;
}

}  // namespace http_service
