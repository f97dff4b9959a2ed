#include "common/http_service.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorosignal.h>

#include "engine/engine.h"
#include "models/platform_model.h"

namespace http_service {

namespace {

constexpr int kTransferTimeoutMs = 30000;

struct WindowNetwork {
  QNetworkAccessManager manager;
};

}  // namespace

namespace {

QNetworkRequest makeRequest(const QUrl& url, const Headers& headers) {
  QNetworkRequest request(url);
  for (const auto& [name, value] : headers) {
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  request.setTransferTimeout(kTransferTimeoutMs);
  return request;
}

QCoro::Task<Response> finish(QNetworkReply* sent) {
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(sent, [](QNetworkReply* r) { r->deleteLater(); });
  if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) throw std::runtime_error(reply->errorString().toStdString());
  Response response{status.toInt(), reply->readAll().toStdString()};
  co_return response;
}

}  // namespace

QCoro::Task<Response> get(engine::Engine& window, QUrl url, Headers headers) {
  QNetworkReply* reply = window.global<WindowNetwork>().manager.get(makeRequest(url, headers));
  Response response = co_await finish(reply);
  co_return response;
}

QCoro::Task<Response> put(engine::Engine& window, QUrl url, Headers headers, std::string body) {
  QNetworkReply* reply =
      window.global<WindowNetwork>().manager.put(makeRequest(url, headers), QByteArray::fromStdString(body));
  Response response = co_await finish(reply);
  co_return response;
}

}  // namespace http_service

namespace common {

http_service::Headers getHttpHeaders(engine::Engine& window) {
  const std::string token = models::platformFFI(window).ffiBind().mainGetLocalOption("access_token");
  if (token.empty()) return {};
  return {{"Authorization", "Bearer " + token}};
}

}  // namespace common
