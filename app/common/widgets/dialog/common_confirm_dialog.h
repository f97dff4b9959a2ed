#pragma once
// A dialog without title: a text, Cancel and OK; OK closes it and then runs the callback.
#include <functional>
#include <string>

namespace common {
class OverlayDialogManager;
}

namespace dialog {

void CommonConfirmDialog(common::OverlayDialogManager& manager, const std::string& text, std::function<void()> onOk);

}  // namespace dialog
