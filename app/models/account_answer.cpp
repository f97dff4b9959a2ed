#include "models/account_answer.h"

#include <QCryptographicHash>
#include <QDebug>

#include "utils/masked_secrets.h"

namespace account_answer {

Json decode(const std::string& body, int statusCode, Shape shape) {
  std::string detail;
  try {
    Json value = Json::parse(body);
    if (shape == Shape::object ? value.is_object() : value.is_array()) return value;
    detail = shape == Shape::object ? "the answer is not a JSON object" : "the answer is not a JSON list";
  } catch (const Json::parse_error& error) {
    detail = error.what();
  }
  if (!body.empty() && body.size() < 128) detail = body;
  if (statusCode == 200) throw RequestFailed(detail);
  throw RequestFailed("HTTP " + std::to_string(statusCode) + ", " + detail);
}

std::string errorText(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string ownerMark(const std::string& token) {
  const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

void debugLog(const std::string& line) { qDebug().noquote() << QString::fromStdString(utils::maskedText(line)); }

}  // namespace account_answer
