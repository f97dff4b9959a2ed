#include "core_entries.h"

#include <dlfcn.h>

#include "appkit/system_log.h"

namespace launcher {
namespace {

// An entry of the core by name, or null; found wherever the process has it.
template <typename Entry>
Entry coreEntry(const char* name) {
  return reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

bool loadCoreLibrary() {
  if (dlopen(kCoreLibraryName, RTLD_NOW | RTLD_GLOBAL)) return true;
  const char* reason = dlerror();
  appkit::systemLog("[Kestrio] The core library %s is not loaded (%s); starting without it", kCoreLibraryName,
                    reason ? reason : "unknown reason");
  return false;
}

void callCoreMain() {
  if (auto entry = coreEntry<bool (*)()>("kestrio_core_main")) entry();
}

void callOpenUntitledFile() {
  if (auto entry = coreEntry<void (*)()>("handle_applicationShouldOpenUntitledFile")) entry();
}

}  // namespace launcher
