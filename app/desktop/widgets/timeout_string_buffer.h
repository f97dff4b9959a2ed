#pragma once
// The type-ahead buffer of lists: what was typed lately, and whether a key starts a search or asks for the
// next match.
#include <QString>
#include <chrono>

namespace desktop {

enum class ListSearchAction { search, next };

class TimeoutStringBuffer {
 public:
  static constexpr std::chrono::milliseconds kTimeout{1500};
  // The time of the last input starts at the buffer's creation (on the engine's clock).
  TimeoutStringBuffer();
  // Lower-cases the character; after more than 1500 ms the buffer becomes it (search); the character that
  // is the whole buffer asks for the next match; any other is appended (search).
  ListSearchAction input(QChar character);
  const QString& text() const { return text_; }

 private:
  QString text_;
  std::chrono::milliseconds last_;
};

}  // namespace desktop
