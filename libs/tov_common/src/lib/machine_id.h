#pragma once

#include <functional>
#include <string>

#include "lib/query_result.h"

namespace tov_common::lib {

// Asks the platform for the machine's hardware identifier text.
using MachineIdSource = std::function<QueryResult<std::string>()>;

// The machine identifier: the text of /etc/machine-id, else of /var/lib/dbus/machine-id,
// without the trailing line break.
QueryResult<std::string> read_machine_id_file();

// The source queried by query_machine_id; read_machine_id_file unless replaced.
void set_machine_id_source(MachineIdSource source);
QueryResult<std::string> query_machine_id();

}  // namespace tov_common::lib
