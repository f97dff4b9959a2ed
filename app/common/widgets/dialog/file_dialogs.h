#pragma once
// The questions of the file-transfer panes: overwrite, removal and rename.
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "models/session_view.h"

namespace common {
class OverlayDialogManager;
}

namespace dialog {

inline constexpr int kFileQuestionWidth = 400;
inline constexpr int kRenameDialogWidth = 500;

// true: overwrite (OK, Enter), false: cancel (Cancel, Escape), none: skip (Skip, or the dialog dismissed).
// The box "Do this for all conflicts" writes forAll as it is ticked.
QCoro::Task<std::optional<bool>> askOverwrite(common::OverlayDialogManager& manager, std::string title,
                                              std::string content, bool showIdentical, std::shared_ptr<bool> forAll);

// true: OK (Enter), false: Cancel (Escape), none: dismissed. With showBox the box writes forAll.
QCoro::Task<std::optional<bool>> askRemove(common::OverlayDialogManager& manager, std::string title,
                                           std::string content, bool showBox, std::shared_ptr<bool> forAll);

// The new name once a submitted name passed the check; none when the dialog closed otherwise.
QCoro::Task<std::optional<std::string>> askRename(common::OverlayDialogManager& manager, std::string name,
                                                  models::RenameCheck check);

}  // namespace dialog
