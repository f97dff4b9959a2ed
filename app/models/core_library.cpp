/*
 * Asks the dynamic loader for its search folders and puts them into the text of the error raised
 * when the core library cannot be loaded.
 */
#include "models/core_library.h"

#include <dlfcn.h>
#include <link.h>

#include <vector>

namespace models {

std::string librarySearchFolders() {
  const std::string unknown = "the system's library path";
  void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  if (!program) return unknown;
  std::string folders;
  Dl_serinfo size{};
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
    std::vector<char> buffer(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    // The second dlinfo call needs the size and count from the first one in the buffer before it
    // fills in the folder entries.
    info->dls_size = size.dls_size;
    info->dls_cnt = size.dls_cnt;
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned i = 0; i < info->dls_cnt; ++i) {
        if (!folders.empty()) folders += ", ";
        folders += info->dls_serpath[i].dls_name;
      }
    }
  }
  dlclose(program);
  return folders.empty() ? unknown : folders;
}

CoreLibraryMissing::CoreLibraryMissing()
    : std::runtime_error("The core library libkestrio.so could not be loaded. It was looked for in: " +
                         librarySearchFolders() + ".") {}

}  // namespace models
