// The UI client route of the request path: the window's own QNetworkAccessManager.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "common/gzip.h"
#include "common/http_service.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"

namespace http_service {

namespace {

constexpr int kTransferTimeoutMs = 30000;
constexpr const char* kTooLarge = "norvaneAnswerTooLarge";

struct WindowNetwork {
  QNetworkAccessManager manager;
};

bool isNamed(const std::string& name, const char* wanted) { return QString::fromStdString(name).compare(wanted, Qt::CaseInsensitive) == 0; }

// The caller's headers as they are; Content-Length is the transport's own (it sends exactly one).
QNetworkRequest makeRequest(const QUrl& url, const Headers& headers) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) {
    if (isNamed(name, "Content-Length")) continue;
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  request.setTransferTimeout(kTransferTimeoutMs);
  return request;
}

bool asksForGzip(const Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (isNamed(name, "Accept-Encoding") && QString::fromStdString(value).contains("gzip", Qt::CaseInsensitive)) return true;
  }
  return false;
}

bool hasContentType(const Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (isNamed(name, "Content-Type")) return true;
  }
  return false;
}

// Ends the reply once its announced or received body outgrows the bound; the reply says so by its property.
// The client holds no more than one byte over the bound meanwhile.
void boundAnswerSize(QNetworkReply* reply) {
  reply->setReadBufferSize(static_cast<qint64>(kMostAnswerBytes) + 1);
  const auto refuseWhenLarger = [reply](qint64 size) {
    if (size <= static_cast<qint64>(kMostAnswerBytes) || reply->property(kTooLarge).toBool()) return;
    reply->setProperty(kTooLarge, true);
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuseWhenLarger] {
    refuseWhenLarger(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [refuseWhenLarger](qint64 received, qint64) { refuseWhenLarger(received); });
}

// The body as it arrives, taken out of the reply at once so that it is held once: room for the announced
// length is made when the headers come.
std::shared_ptr<std::string> collectBody(QNetworkReply* reply) {
  auto received = std::make_shared<std::string>();
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, received] {
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > 0 && length <= static_cast<qint64>(kMostAnswerBytes)) received->reserve(static_cast<size_t>(length));
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received] {
    const QByteArray piece = reply->readAll();
    received->append(piece.constData(), static_cast<size_t>(piece.size()));
  });
  return received;
}

// The reason a reply broke off after its headers, or none: errors that an HTTP status gave are the status's.
std::optional<std::string> brokenOff(const QNetworkReply& reply) {
  const QNetworkReply::NetworkError error = reply.error();
  if (error == QNetworkReply::NoError) return std::nullopt;
  // Only the transfer's own time-out cancels a reply that was not refused for its size.
  if (error == QNetworkReply::OperationCanceledError) return std::string("The answer took too long");
  if (error == QNetworkReply::RemoteHostClosedError) return std::string("The server closed the connection before the answer's end");
  const bool network = error < QNetworkReply::ProxyConnectionRefusedError;
  if (network || error == QNetworkReply::ProtocolFailure) return reply.errorString().toStdString();
  return std::nullopt;
}

QCoro::Task<Response> finish(QNetworkReply* sent, bool inflate) {
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(sent, [](QNetworkReply* r) { r->deleteLater(); });
  boundAnswerSize(reply.get());
  const std::shared_ptr<std::string> received = collectBody(reply.get());
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  if (reply->property(kTooLarge).toBool()) throw std::runtime_error(answerTooLargeText());
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw std::runtime_error(reply->errorString().toStdString());
  if (std::optional<std::string> reason = brokenOff(*reply)) throw std::runtime_error(*reason);
  Response response;
  response.statusCode = status.toInt();
  bool gzipped = false;
  for (const auto& [name, value] : reply->rawHeaderPairs()) {
    response.headers[name.toStdString()] = value.toStdString();
    if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0 && value.trimmed().compare("gzip", Qt::CaseInsensitive) == 0) {
      gzipped = true;
    }
  }
  const QByteArray rest = reply->readAll();
  received->append(rest.constData(), static_cast<size_t>(rest.size()));
  // The client inflates by itself only what it asked for; a caller's own Accept-Encoding is inflated here.
  if (inflate && gzipped) {
    const std::optional<QByteArray> inflated =
        common::gunzip(QByteArray::fromRawData(received->data(), static_cast<qsizetype>(received->size())), kMostAnswerBytes);
    if (!inflated) throw std::runtime_error(answerTooLargeText());
    received->assign(inflated->constData(), static_cast<size_t>(inflated->size()));
  }
  if (received->size() > kMostAnswerBytes) throw std::runtime_error(answerTooLargeText());
  response.body = std::move(*received);
  co_return response;
}

}  // namespace

QCoro::Task<Response> HttpService::_pollUiHttp(engine::Engine& window, QUrl url, HttpMethod method,
                                               std::optional<std::string> body, Headers headers) {
  auto alive = engine::guard(window);
  QNetworkAccessManager& manager = window.global<WindowNetwork>().manager;
  const QNetworkRequest request = makeRequest(url, headers);
  const QByteArray data = QByteArray::fromStdString(body.value_or(""));
  // A POST or PUT without the caller's Content-Type goes as a custom request, so that the client adds none.
  const bool plain = hasContentType(headers);
  QNetworkReply* reply = nullptr;
  switch (method) {
    case HttpMethod::get:
      reply = manager.get(request);
      break;
    case HttpMethod::post:
      reply = plain ? manager.post(request, data) : manager.sendCustomRequest(request, "POST", data);
      break;
    case HttpMethod::put:
      reply = plain ? manager.put(request, data) : manager.sendCustomRequest(request, "PUT", data);
      break;
    case HttpMethod::del:
      reply = body ? manager.sendCustomRequest(request, "DELETE", data) : manager.deleteResource(request);
      break;
  }
  if (!reply) throw std::runtime_error("Unsupported HTTP method");
  Response response = co_await alive(finish(reply, asksForGzip(headers)));
  co_return response;
}

QCoro::Task<Response> getOnUiClient(engine::Engine& window, QUrl url) {
  auto alive = engine::guard(window);
  QNetworkReply* reply = window.global<WindowNetwork>().manager.get(makeRequest(url, {}));
  Response response = co_await alive(finish(reply, false));
  co_return response;
}

}  // namespace http_service
