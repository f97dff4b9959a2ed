#pragma once
// A native symbol of the core, looked up by name on first use and bound to its signature.
#include <functional>
#include <stdexcept>
#include <string>

namespace bridge {

// Address of a named symbol, or null when there is none.
using SymbolLookup = std::function<void*(const char* name)>;

// Looks names up in a dlopen handle; RTLD_DEFAULT is the running process's own scope.
SymbolLookup symbolLookupIn(void* handle);

class SymbolLookupError : public std::runtime_error {
 public:
  explicit SymbolLookupError(const std::string& name)
      : std::runtime_error("Failed to lookup symbol '" + name + "'") {}
};

template <typename Fn>
class WireSymbol {
 public:
  // Fills the slots on first use; a failed lookup throws and leaves both unset.
  Fn callable(const SymbolLookup& lookup, const char* name) {
    if (!callable_) {
      if (!address_) {
        void* found = lookup(name);
        if (!found) throw SymbolLookupError(name);
        address_ = found;
      }
      callable_ = reinterpret_cast<Fn>(address_);
    }
    return callable_;
  }

 private:
  void* address_ = nullptr;
  Fn callable_ = nullptr;
};

}  // namespace bridge
