#include "core_entries.h"

#include "libkestrio/kestrio_abi.h"

#pragma weak kestrio_core_main
#pragma weak handle_applicationShouldOpenUntitledFile

namespace launcher {

void callCoreMain() {
  if (kestrio_core_main) kestrio_core_main();
}

void callOpenUntitledFile() {
  if (handle_applicationShouldOpenUntitledFile) handle_applicationShouldOpenUntitledFile();
}

}  // namespace launcher
