#pragma once
// The "c" entries of DataPortableService and PrivacyModeState messages.
#include "ipc/data.h"
#include "ipc/write_json.h"

namespace libkestrio::ipc {

void write_data_portable_service_content(JsonObjectWriter& message, const DataPortableService& service);
// [conn_id, {"t":state}, impl_key]
void write_privacy_mode_state_content(JsonObjectWriter& message, const data::PrivacyModeState& state);

}  // namespace libkestrio::ipc
