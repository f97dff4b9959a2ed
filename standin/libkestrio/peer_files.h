#pragma once
// The stand-in peer's files: this machine's file system answers the session's directory reads, removals,
// renames and new folders, and its copy engine runs the transfer jobs.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/peer_file_jobs.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// The answer of a file operation the peer answers at once (local reads, the home, the job ids), if it is one.
std::optional<nlohmann::json> peerFilesAnswer(Op operation, const std::vector<RecordedArg>& args);
// The whole reply message of a file operation that can fail (a local directory read), if it is one.
std::optional<nlohmann::json> peerFilesReply(Op operation, const std::vector<RecordedArg>& args);
// Called with every async call that no script answers once it is recorded.
void observePeerFiles(Op operation, const RecordedCall& call);
// Stops the jobs and forgets the listed names, the failure setting and the job id counter (control::reset).
void resetPeerFiles();

namespace control {

// Names the peer lists besides its real entries, in every remote listing and in every folder job's files.
void peerListsNames(std::vector<std::string> names);
// Every later file of a job fails once this many of its bytes are written; none: files copy whole.
void failPeerFilesAfter(std::optional<uint64_t> bytes);
// Every later file of a job fails as told (at its last write, at its close, with ENOSPC, ...); none: files copy whole.
void failPeerFiles(std::optional<FileFailure> failure);

}  // namespace control
}  // namespace kestrio::standin
