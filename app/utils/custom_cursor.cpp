/*
 * Turns a cursor record into a local pointer, creating two things at most once each: the engine's
 * registration, remembered by key in the model, and the Qt cursor, kept in the record itself.
 * Later calls with a known key reuse both.
 */
#include "utils/custom_cursor.h"

#include <QDebug>
#include <QImage>
#include <QPixmap>
#include <vector>

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "engine/plugins/plugin_channels.h"
#include "models/cursor_model.h"

namespace custom_cursor {

LocalCursor buildCursorOfCache(engine::Engine& window, models::CursorModel& model,
                               std::optional<models::CursorData>& record, double scale) {
  if (!record) return {};
  const std::string key = record->updateGetKey(scale);
  // Uses the record's own scale, read after the key call, and drops fractions: a width of 33 at
  // 1.5 gives 49.
  const int width = static_cast<int>(record->width * record->scale);
  const int height = static_cast<int>(record->height * record->scale);
  if (!model.cachedKeys.count(key)) {
    qInfo().noquote() << QString("Register custom cursor with key %1 (%2,%3)")
                             .arg(QString::fromStdString(key)).arg(record->hotx).arg(record->hoty);
    engine::MethodChannel cursors(window.appMessenger(), engine::channels::kCustomCursor);
    const std::vector<uint8_t> data(record->data.begin(), record->data.end());
    cursors.invokeMethod("registerCursor", engine::makeMap({{"key", key},
                                                            {"buffer", data},
                                                            {"width", width},
                                                            {"height", height},
                                                            {"hotX", record->hotx},
                                                            {"hotY", record->hoty}}));
    // Noted without waiting for the reply, so the next call with this key skips the registration.
    model.addKey(key);
  }
  // Independent of the key check: a record lacking its Qt cursor gets one even when the key is
  // already registered.
  if (!record->localCursor) {
    const QImage picture = QImage::fromData(record->data, "PNG");
    record->localCursor =
        QCursor(QPixmap::fromImage(picture), static_cast<int>(record->hotx), static_cast<int>(record->hoty));
  }
  return {LocalCursor::Kind::custom, key, *record->localCursor};
}

}  // namespace custom_cursor
