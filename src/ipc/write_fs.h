#pragma once
// The JSON form of FS values.
#include <string>

#include "ipc/fs/fs.h"

namespace libkestrio::ipc {

// {"t":variant,"c":content}; the content of SendConfirm is a bare byte array.
void write_fs(std::string& out, const fs::FS& value);

}  // namespace libkestrio::ipc
