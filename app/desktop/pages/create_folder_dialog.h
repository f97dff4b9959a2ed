#pragma once
// The Create Folder dialog of a file pane: a name checked in the pane's path style, then the folder made in
// the pane's current directory.
#include <qcoro/qcorotask.h>

namespace models {
class FileController;
}

namespace desktop {

// Completes when the dialog closes.
QCoro::Task<> showCreateFolderDialog(models::FileController& controller);

}  // namespace desktop
