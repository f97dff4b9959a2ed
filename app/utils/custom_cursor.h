#pragma once
// Local mouse cursors from cursor records, registered once per key with the engine's custom-cursor service.
#include <QCursor>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace models {
class CursorModel;
struct CursorData;
}  // namespace models

namespace custom_cursor {

// What a region shows as the local pointer.
struct LocalCursor {
  enum class Kind { deferring, none, custom } kind = Kind::deferring;
  std::string key;  // the registered key of a custom cursor
  QCursor cursor;
  bool operator==(const LocalCursor& other) const { return kind == other.kind && key == other.key; }
};

// No record: the deferring cursor. Otherwise the record at the scale, registered under its key when new.
LocalCursor buildCursorOfCache(engine::Engine& window, models::CursorModel& model,
                               std::optional<models::CursorData>& record, double scale);

}  // namespace custom_cursor
