#pragma once
// Reader of the whiteboard event, for either source.
#include "ipc/data_whiteboard.h"
#include "ipc/read_source.h"

namespace libkestrio::ipc {

template <class S>
bool read_custom_event(S& s, CustomEvent& out);

}  // namespace libkestrio::ipc
