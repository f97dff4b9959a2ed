#pragma once
// The note for the account server's audit log, asked when an outgoing session ends: on closing it (with a
// Cancel that keeps the session) or over a session's error box.
#include <QLabel>
#include <QPlainTextEdit>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace models {
class FFI;
}
namespace common {
class DesktopTabController;
}

namespace dialog {

inline constexpr const char* kAllowAskForNote = "allow-ask-for-note";
inline constexpr int kNoteMaxLength = 256;

// Whether the note may be asked: a session, the option on, an audit server and GUID and no note yet; about
// closing this window, also only when that ends the core session.
bool allowAskForNoteAtEndOfConnection(const std::shared_ptr<models::FFI>& ffi, bool closingWindow);

// True when closing was cancelled (or the session goes on). Closing mode without a type.
QCoro::Task<bool> showConnEndAuditDialogCloseCanceled(std::shared_ptr<models::FFI> ffi,
                                                      std::optional<std::string> type,
                                                      std::optional<std::string> title,
                                                      std::optional<std::string> text);

// The closing question for the tab of the peer; false when closing may go on, also when the tab is missing.
QCoro::Task<bool> desktopTryShowTabAuditDialogCloseCancelled(std::string peerId,
                                                             std::shared_ptr<common::DesktopTabController> controller);

// The note field: focused when shown, showing the hint while empty; Enter adds a line break, Escape runs the
// cancel action; at most maxLength whole characters (an emoji is one), counted in its bottom-right corner
// ("12/256"); what a paste brings past them is cut at the paste's end, the text after the cursor kept.
class NoteTextField : public QPlainTextEdit {
 public:
  NoteTextField(std::function<void()> onCancel, const QString& hint, int maxLength = kNoteMaxLength);
  QString counterText() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placeCounter();

  std::function<void()> onCancel_;
  int maxLength_;
  QLabel* counter_;
};

}  // namespace dialog
