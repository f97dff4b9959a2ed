/*
 * Looks the entry up afresh on each call, using the default symbol search order.
 */
#include "engine/app_entry.h"

#include <dlfcn.h>

namespace engine {

AppEntry lookupAppEntry() { return reinterpret_cast<AppEntry>(dlsym(RTLD_DEFAULT, kAppEntryName)); }

}  // namespace engine
