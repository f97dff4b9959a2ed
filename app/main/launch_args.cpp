#include "main/launch_args.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace main {
namespace {

constexpr const char* kMask = "***";

bool isSecretKey(const std::string& key) { return key == "password" || key == "connToken"; }

// A JSON object's password and connection-token entries, at any depth.
void maskJson(nlohmann::ordered_json& value) {
  if (value.is_object()) {
    for (auto& [key, item] : value.items()) {
      if (isSecretKey(key) && item.is_string()) {
        item = kMask;
      } else {
        maskJson(item);
      }
    }
  } else if (value.is_array()) {
    for (auto& item : value) maskJson(item);
  }
}

QString maskText(const QString& arg) {
  if (arg.trimmed().startsWith('{')) {
    auto json = nlohmann::ordered_json::parse(arg.toStdString(), nullptr, false);
    if (!json.is_discarded()) {
      maskJson(json);
      return QString::fromStdString(json.dump());
    }
  }
  // Text that is not whole JSON is masked by key: a password or connection-token string up to its closing
  // quote or the end, and such a query value.
  static const QRegularExpression jsonEntry(R"re(("(?:password|connToken)"\s*:\s*)"(?:[^"\\]|\\.)*(?:"|\\?$))re");
  static const QRegularExpression query("((?:password|connToken)=)[^&]*", QRegularExpression::CaseInsensitiveOption);
  return QString(arg).replace(jsonEntry, QString("\\1\"") + kMask + "\"").replace(query, QString("\\1") + kMask);
}

}  // namespace

QStringList redactedLaunchArgs(const QStringList& args) {
  QStringList out;
  bool nextIsPassword = false;
  for (const QString& arg : args) {
    out << (nextIsPassword ? QString(kMask) : maskText(arg));
    nextIsPassword = arg == "--password";
  }
  return out;
}

}  // namespace main
