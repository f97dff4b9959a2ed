/*
 * Wraps dlsym, which gives null for a name it cannot find.
 */
#include "generated_bridge/wire_symbol.h"

#include <dlfcn.h>

namespace bridge {

SymbolLookup symbolLookupIn(void* handle) {
  return [handle](const char* name) { return dlsym(handle, name); };
}

}  // namespace bridge
