#include "models/core_library.h"

#include <dlfcn.h>
#include <link.h>

#include <vector>

namespace models {

std::string librarySearchFolders() {
  void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  if (!program) return "the library path";
  Dl_serinfo size{};
  std::string folders;
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
    std::vector<char> buffer(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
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
  return folders.empty() ? "the library path" : folders;
}

CoreLibraryMissing::CoreLibraryMissing()
    : std::runtime_error("The core library could not be loaded. It was looked for in: " + librarySearchFolders() + ".") {}

}  // namespace models
