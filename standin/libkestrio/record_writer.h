#pragma once
// The core's record files written on a thread of their own, so that no caller waits for the disk.
#include <functional>
#include <string>

namespace kestrio::standin {

// Runs write on the writer thread; a write of the same record still waiting is replaced by this newer one,
// so the records are written in the order asked for, each with its latest text. The process ends only after
// the last write.
void writeRecordLater(const std::string& suffix, std::function<void()> write);

// Until every write asked for so far is on disk; not on the writer's thread.
void waitForRecordWrites();

}  // namespace kestrio::standin
