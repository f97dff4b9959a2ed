#pragma once
// The question a session page asks before it closes its session on a back request.
#include <QUuid>
#include <memory>

#include <qcoro/qcorotask.h>

namespace models {
class FFI;
}

namespace dialog {

// With the end-of-connection note allowed for closing this window, the note in closing mode (the tab closes
// unless it is cancelled); otherwise "Are you sure to close the connection?", whose OK closes the tab.
QCoro::Task<> clientClose(QUuid sessionId, std::shared_ptr<models::FFI> ffi);

}  // namespace dialog
