/*
 * Checks a typed whitelist and brings it into its stored form. parseWhitelist splits the text,
 * tests each piece against the IPv4 and then the IPv6 pattern, and stops at the first piece that
 * fits neither.
 */
#include "common/widgets/dialog/whitelist_entries.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace common {

namespace {

bool matches(const QRegularExpression& pattern, const std::string& entry) {
  return pattern.match(QString::fromStdString(entry)).hasMatch();
}

}  // namespace

bool isWhitelistIpv4(const std::string& entry) {
  static const QRegularExpression pattern(QStringLiteral(
      "^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])"
      "(/([1-9]|[12][0-9]|3[0-2]))?$"));
  return matches(pattern, entry);
}

// Takes eight groups of hex digits or a form with "::", and an optional prefix length from 1 to
// 128, such as "::1/128".
bool isWhitelistIpv6(const std::string& entry) {
  static const QRegularExpression pattern(QStringLiteral(
      "^(((?:[0-9A-Fa-f]{1,4}))*((?::[0-9A-Fa-f]{1,4}))*::((?:[0-9A-Fa-f]{1,4}))*((?::[0-9A-Fa-f]{1,4}))*|((?:[0-9A-"
      "Fa-f]{1,4}))((?::[0-9A-Fa-f]{1,4})){7})(\\/([1-9]|[1-9][0-9]|1[0-1][0-9]|12[0-8])){0,1}$"));
  return matches(pattern, entry);
}

WhitelistParse parseWhitelist(const std::string& text) {
  static const QRegularExpression separators(QStringLiteral("[\\s,;\\n]+"));
  const QString trimmed = QString::fromStdString(text).trimmed();
  WhitelistParse parse;
  if (trimmed.isEmpty()) return parse;
  QStringList entries;
  for (const QString& piece : trimmed.split(separators, Qt::SkipEmptyParts)) {
    const std::string entry = piece.toStdString();
    if (!isWhitelistIpv4(entry) && !isWhitelistIpv6(entry)) {
      // value is still empty here, so no half-checked list gets out.
      parse.invalidEntry = entry;
      return parse;
    }
    entries << piece;
  }
  parse.value = entries.join(',').toStdString();
  return parse;
}

}  // namespace common
