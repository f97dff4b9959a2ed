#pragma once
// The "Virtual display" submenu of a Windows peer with a virtual display driver: the product's own driver
// plugs displays 1 to 4 in one by one, the Amyuni driver counts them up and down. Every item is disabled
// while privacy mode is on and follows its state while the menu is open.
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace models {
class FFI;
}

namespace toolbar {

// A Windows peer that is installed and has one of the two drivers.
bool showVirtualDisplayMenu(const models::FFI& ffi);
// afterChange, when given, runs after every change sent.
std::vector<QWidget*> getVirtualDisplayMenuChildren(std::shared_ptr<models::FFI> ffi, const std::string& id,
                                                    std::function<void()> afterChange = {});

}  // namespace toolbar
