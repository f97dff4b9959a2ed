#pragma once
// Placing the canvas and the cursor for a session's first picture, and the canvas configuration kept when
// a session that showed a picture closes.
#include <QUuid>
#include <memory>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace models {

class FFI;

QCoro::Task<> initializeCursorAndCanvas(std::shared_ptr<FFI> session);
QCoro::Task<> setCanvasConfig(engine::Engine& window, QUuid sessionId, int display, double xCursor,
                              double yCursor, double xCanvas, double yCanvas, double scale);
// Dismisses the session's waiting-for-image box.
void clearWaitingForImage(FFI& session);

}  // namespace models
