/*
 * Collects typed keys into a search text, timing the pause between two keys on the engine's clock.
 */
#include "desktop/widgets/timeout_string_buffer.h"

#include "engine/manual_clock.h"

namespace desktop {

TimeoutStringBuffer::TimeoutStringBuffer() : last_(engine::clockNow()) {}

ListSearchAction TimeoutStringBuffer::input(QChar character) {
  QString lower = QString(character).toLower();
  auto now = engine::clockNow();
  ListSearchAction action = ListSearchAction::search;
  if (now - last_ > kTimeout) {
    text_ = lower;
  } else if (lower == text_) {
    // The text stays as it is: the quick keys a, a, b give search, next, and search with "ab".
    action = ListSearchAction::next;
  } else {
    text_ += lower;
  }
  last_ = now;
  return action;
}

}  // namespace desktop
