/*
 * Takes the shortest digits from std::to_chars in scientific form, drops the point, reads the
 * exponent back and then places the point itself. Plain or exponent layout is thus chosen by the
 * rules here and not by the library.
 */
#include "ipc/write_float.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace libkestrio::ipc {

void write_float(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The sign is written before the zero test, so negative zero gives -0.0; fabs below keeps it
  // from appearing twice.
  if (std::signbit(value)) out += '-';
  if (value == 0.0f) {
    out += "0.0";
    return;
  }
  // Shortest round-trip digits in the form d[.ddd]e±x.
  char scientific[32];
  const auto written = std::to_chars(scientific, scientific + sizeof scientific, std::fabs(value),
                                     std::chars_format::scientific);
  const std::string_view text(scientific, written.ptr);
  const std::size_t exponent_at = text.find('e');
  std::string digits;
  for (char c : text.substr(0, exponent_at)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  const std::string_view exponent_text = text.substr(exponent_at + 1);
  // from_chars accepts a minus but not a plus, so a leading plus is stepped over.
  std::from_chars(exponent_text.data() + (exponent_text[0] == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);
  // For 12.5 the text is 1.25e+01: digits 125, n 3, p 2, e -1, giving 12.5. For 1500 they are 15,
  // 2, 4 and 2, giving 1500.0.
  const int n = static_cast<int>(digits.size());
  const int p = exponent + 1;  // value = 0.digits × 10^p
  const int e = p - n;         // value = digits × 10^e

  if (e >= 0 && p <= 13) {
    out += digits;
    out.append(static_cast<std::size_t>(e), '0');
    out += ".0";
  } else if (p > 0 && p <= 13) {
    out.append(digits, 0, static_cast<std::size_t>(p));
    out += '.';
    out.append(digits, static_cast<std::size_t>(p));
  } else if (p > -6 && p <= 0) {
    // 0.00125 has digits 125 and p -2, so two zeros go in front.
    out += "0.";
    out.append(static_cast<std::size_t>(-p), '0');
    out += digits;
  } else {
    // 1.5e-7 has p -6, just past the plain range.
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    char exponent_digits[8];
    out.append(exponent_digits, std::to_chars(exponent_digits, exponent_digits + 8, p - 1).ptr);
  }
}

}  // namespace libkestrio::ipc
