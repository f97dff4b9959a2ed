#pragma once
// Readers of the portable-service and privacy-mode sub-messages, for either source.
#include "ipc/data_services.h"
#include "ipc/read_source.h"

namespace libkestrio::ipc {

template <class S>
bool read_data_portable_service(S& s, DataPortableService& out);
template <class S>
bool read_privacy_mode_state(S& s, PrivacyModeState& out);

}  // namespace libkestrio::ipc
