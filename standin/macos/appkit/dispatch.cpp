#include "appkit/dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace appkit {

void dispatchAfterOnMain(double seconds, std::function<void()> work) {
  auto app = QCoreApplication::instance();
  int ms = static_cast<int>(seconds * 1000);
  // The timer must start on the main thread even when asked from another.
  QMetaObject::invokeMethod(app, [app, ms, work = std::move(work)] { QTimer::singleShot(ms, app, work); },
                            Qt::QueuedConnection);
}

}  // namespace appkit
