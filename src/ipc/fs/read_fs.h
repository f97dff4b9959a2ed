#pragma once
// Readers of the FS sub-message. Templates are instantiated for TextSource and KeptSource.
#include <cstddef>

#include "ipc/fs/fs.h"
#include "ipc/json_reader.h"
#include "ipc/read_source.h"

namespace libkestrio::ipc {

// An FS value in its envelope: {"t": name, "c": content} or [name, content].
template <class S>
bool read_fs(S& s, fs::FS& out);

// The content of the FS variant `index` (0 to 17): a record object, or SendConfirm's bytes.
template <class S>
bool read_fs_variant_content(S& s, std::size_t index, fs::FS& out);

// The text path: the tag has been read, the reader stands at the content; on success it
// stands just after it.
bool read_fs_content_after_tag(std::size_t index, JsonReader& reader, fs::FS& out);

}  // namespace libkestrio::ipc
