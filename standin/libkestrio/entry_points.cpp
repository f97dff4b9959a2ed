// The core's plain C entry points besides the wire_<operation> exports and the record allocators.
#include <string>

#include "libkestrio/core_state.h"
#include "libkestrio/kestrio_abi.h"

using kestrio::standin::CoreState;

// These functions pass straight through to the one CoreState: it stores the post function, looks
// up frame pixels, and records the two application callbacks as calls without arguments.
extern "C" void store_vm_post_cobject(NativePostFn post) { CoreState::instance().setPostFunction(post); }

extern "C" const uint8_t* session_get_rgba(const char* session_id, int32_t display) {
  // Checked here because frame takes a std::string, which must not be built from null.
  if (!session_id) return nullptr;
  return CoreState::instance().frame(session_id, display);
}

extern "C" bool kestrio_core_main(void) {
  CoreState::instance().record({kestrio::standin::control::kCoreMainEntry, {}, std::nullopt});
  return true;
}

extern "C" void handle_applicationShouldOpenUntitledFile(void) {
  CoreState::instance().record({kestrio::standin::control::kOpenUntitledFileEntry, {}, std::nullopt});
}
