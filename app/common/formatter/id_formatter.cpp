/*
 * Groups the digits of numeric IDs for display and strips the blanks again. formatID() trims its
 * input first, so formatting an already grouped ID gives the same text, and it relies on isInt64()
 * to decide whether to group at all.
 */
#include "common/formatter/id_formatter.h"

#include <cstdint>
#include <limits>

namespace id_formatter {
namespace {

bool isDecimal(QChar c) { return c >= '0' && c <= '9'; }

bool isHex(QChar c) { return isDecimal(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether the whole text reads as a 64-bit integer: an optional sign, then decimal digits within the signed
// range, or "0x"/"0X" and hexadecimal digits that fit in 64 bits.
bool isInt64(const QString& text) {
  qsizetype i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;
    if (i == text.size()) return false;
    // Leading zeros do not count, so "0x000F" has one significant digit; 16 of them fill 64 bits.
    int significant = 0;
    for (; i < text.size(); ++i) {
      if (!isHex(text[i])) return false;
      if (significant > 0 || text[i] != '0') ++significant;
    }
    return significant <= 16;
  }
  if (i == text.size()) return false;
  // Magnitudes up to 2^63 - 1, or 2^63 with a minus sign.
  const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!isDecimal(text[i])) return false;
    auto digit = static_cast<std::uint64_t>(text[i].unicode() - '0');
    // Tested before multiplying, so value never overflows. With the limit 9223372036854775807 and
    // value 922337203685477580, a next digit 7 passes and an 8 is refused.
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

}  // namespace

QString formatID(const QString& id) {
  QString text = trimID(id);
  QString marker;
  if (text.endsWith("/r") || text.endsWith("\\r")) {
    marker = text.right(2);
    text.chop(2);
  }
  // Gives back the untouched input, with its blanks and marker, not the trimmed text.
  if (!isInt64(text)) return id;
  if (text.size() <= 3) return text + marker;
  // The first group takes the remainder: 10 characters give 1, as in "1 234 567 890", and 9 give
  // 3. A sign or "0x" counts as characters too.
  qsizetype first = text.size() % 3 == 0 ? 3 : text.size() % 3;
  QString out = text.left(first);
  for (qsizetype i = first; i < text.size(); i += 3) out += ' ' + text.mid(i, 3);
  return out + marker;
}

std::string formatID(const std::string& id) { return formatID(QString::fromStdString(id)).toStdString(); }

QString trimID(const QString& id) {
  QString out = id;
  out.remove(QChar(' '));
  return out;
}

std::string trimID(const std::string& id) {
  std::string out;
  out.reserve(id.size());
  for (char c : id) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace id_formatter
