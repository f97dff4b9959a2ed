#pragma once
// The error of a window whose core library is not loaded: a plain sentence saying where it was looked for.
#include <stdexcept>
#include <string>

namespace models {

class CoreLibraryMissing : public std::runtime_error {
 public:
  CoreLibraryMissing();
};

// The folders the program looks in for a library loaded by name: its run path, LD_LIBRARY_PATH and the
// system's folders, in order, joined by ", ".
std::string librarySearchFolders();

}  // namespace models
