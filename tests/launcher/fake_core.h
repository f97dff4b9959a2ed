#pragma once
// The core library's two entries as this test program provides them, with what they saw.
#include <functional>

namespace fake_core {
struct Calls {
  int coreMain = 0;
  int untitledFile = 0;
  // Engine views that existed when kestrio_core_main ran.
  int viewsAtCoreMain = -1;
};
Calls& calls();
}  // namespace fake_core
