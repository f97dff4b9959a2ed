#pragma once
// The content readers of the 59 Data variants, selected by variant index.
#include <cstddef>

#include "ipc/data.h"
#include "ipc/json_reader.h"
#include "ipc/read_source.h"

namespace libkestrio::ipc {

// Reads the content of variant `index` (0 to 58) into `out`; instantiated for TextSource and
// KeptSource.
template <class S>
bool read_data_content(S& s, std::size_t index, Data& out);

// Completes a variant given without "c" (a unit variant, or an optional content as none);
// false when the variant needs its content.
bool complete_without_content(std::size_t index, Data& out);

// The text path: the tag has been read, the reader stands at the content's value; on success
// it stands just after it.
bool read_content_after_tag(std::size_t index, JsonReader& reader, Data& out);

}  // namespace libkestrio::ipc
