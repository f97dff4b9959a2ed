#pragma once
// What the Control menu's entries do beyond opening a dialog.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "common/connect.h"

namespace models {
class FFI;
}

namespace toolbar {

// Opens another session kind to the same peer with this session's connection token; options names the kind.
QCoro::Task<> connectWithToken(QPointer<QWidget> context, std::string id, std::weak_ptr<models::FFI> session,
                               common::ConnectOptions options);
// Types the local clipboard's text on the peer; an empty clipboard sends nothing.
QCoro::Task<> sendClipboardKeystrokes(std::weak_ptr<models::FFI> session);
// Signs in first when no account is signed in, then opens the session's note.
QCoro::Task<> auditNote(std::weak_ptr<models::FFI> session);
// Sends "block-input" or "unblock-input" by the peer's blocked flag, then inverts the flag.
void toggleBlockInput(models::FFI& ffi, const std::string& peerId);
// Refused with a box while all displays are shown; else asks for one and holds the pending timer for 30 s.
void takeScreenshot(models::FFI& ffi);

}  // namespace toolbar
