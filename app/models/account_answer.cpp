#include "models/account_answer.h"

#include <QCryptographicHash>
#include <QDebug>

#include "common/server_error_text.h"
#include "utils/masked_secrets.h"

namespace account_answer {

Json decode(const std::string& body, int statusCode, Shape shape) {
  try {
    Json value = Json::parse(body);
    if (shape == Shape::object ? value.is_object() : value.is_array()) return value;
  } catch (const Json::parse_error&) {
  }
  throw RequestFailed(common::serverErrorText(statusCode, body.empty() ? std::string_view("empty answer") : body));
}

std::string errorText(const Json& value) {
  return common::oneLineText(value.is_string() ? value.get_ref<const std::string&>() : value.dump());
}

std::string ownerMark(const std::string& token) {
  const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

void debugLog(const std::string& line) { qDebug().noquote() << QString::fromStdString(utils::maskedText(line)); }

}  // namespace account_answer
