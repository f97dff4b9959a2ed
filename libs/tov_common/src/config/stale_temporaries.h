#pragma once
// Temporary files of record stores ("<name>.<pid>_<thread>_<nanoseconds>") whose writer was
// killed before its rename.
#include <functional>
#include <string>

namespace tov_common::config {

// Removes the temporary files in the open folder whose name before the last "." passes the
// filter and whose writer is gone: no such process, or the file is older than a minute.
void remove_stale_temporaries(int dir_fd,
                              const std::function<bool(const std::string&)>& is_record_name);

}  // namespace tov_common::config
