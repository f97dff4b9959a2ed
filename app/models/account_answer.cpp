/*
 * Parses answer bodies within bounds and turns failures into RequestFailed, whose text can be
 * shown to the user. The other helpers word errors, mark a cache's owner and write masked debug
 * lines.
 */
#include "models/account_answer.h"

#include <QCryptographicHash>
#include <QDebug>

#include "common/server_error_text.h"
#include "utils/bounded_json.h"
#include "utils/masked_secrets.h"

namespace account_answer {

Json decode(const std::string& body, int statusCode, Shape shape, std::optional<size_t> mostTextBytes) {
  try {
    Json value = bounded_json::parse(body, mostTextBytes);
    // A valid value of the other shape, such as [] when an object is expected, falls through to
    // the last throw and is reported like a syntax error.
    if (shape == Shape::object ? value.is_object() : value.is_array()) return value;
  } catch (const Json::exception&) {
  } catch (const bounded_json::TooDeep& tooDeep) {
    throw RequestFailed(tooDeep.what());
  } catch (const bounded_json::TextTooLong& tooLong) {
    throw RequestFailed(tooLong.what());
  }
  throw RequestFailed(common::serverErrorText(statusCode, body.empty() ? std::string_view("empty answer") : body));
}

// Any JSON kind is accepted here, so the caller must check the shape itself.
Json decodeInner(const std::string& text, const std::string& name) {
  try {
    return bounded_json::parse(text);
  } catch (const Json::exception&) {
    throw RequestFailed(name + " is not JSON");
  } catch (const bounded_json::TooDeep& tooDeep) {
    throw RequestFailed(tooDeep.what());
  }
}

long long totalOf(const Json& total) {
  // Both 3.0 and "3" fail here, as only JSON integers pass.
  if (!total.is_number_integer()) throw RequestFailed("total is not an integer");
  return total.get<long long>();
}

std::string shownReason(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for other exceptions, so a RequestFailed keeps its
  // own text.
  if (dynamic_cast<const Json::exception*>(&error)) return "The answer holds a value of the wrong kind";
  return error.what();
}

std::string errorText(const Json& value) {
  if (value.is_string()) return common::oneLineText(value.get_ref<const std::string&>());
  if (value.is_structured()) return "\"error\" is not a text";
  return value.dump();
}

// The same token gives the same 64 characters, so owners can be compared without storing the
// token.
std::string ownerMark(const std::string& token) {
  const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(token), QCryptographicHash::Sha256);
  return digest.toHex().toStdString();
}

// Without noquote, QDebug would put the QString in quotes and escape it.
void debugLog(const std::string& line) { qDebug().noquote() << QString::fromStdString(utils::maskedText(line)); }

}  // namespace account_answer
