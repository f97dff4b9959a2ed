#pragma once
// The error of a window started without the core library: a plain sentence saying where it was looked for.
#include <stdexcept>
#include <string>

namespace models {

class CoreLibraryMissing : public std::runtime_error {
 public:
  CoreLibraryMissing();
};

// The folders a library loaded by name from this program is looked for in: the program's run path,
// LD_LIBRARY_PATH and the system's folders, in that order, joined by ", ".
std::string librarySearchFolders();

}  // namespace models
