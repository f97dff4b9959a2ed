#pragma once
// Folders and files the service trusts: owned by its own user (or root) and writable by nobody
// else.
// What fails is moved aside to "<name>.untrusted-<time>" (a rename, which follows nothing);
// where that cannot be done the folder is refused.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/unique_fd.h"

namespace tov_common::config {

struct TrustedFolder {
  // The checked folder; invalid when it is missing and was not to be made, or on refusal.
  lib::UniqueFd fd;
  // The line naming a folder that can be neither trusted nor moved aside, and its owner.
  std::optional<std::string> refusal;
  // One line for each folder moved aside or tightened.
  std::vector<std::string> notices;
};

// Opens dir through descriptors from home down, every folder opened without following a link
// and checked: one of another owner, a link or not a folder is moved aside (and, with create,
// made anew 0700); one of ours that others may write is set to 0700. home itself and every
// folder above it (links resolved) must be root's or ours and writable by no one else unless
// sticky; else the walk is refused, naming the folder and its owner or mode.
TrustedFolder open_trusted_folder(const std::filesystem::path& dir,
                                  const std::filesystem::path& home, bool create);

// Whether an opened file is a regular file of ours (or root's) that no one else may write, with
// no other name (a hard link's other name may be anyone's).
bool is_trusted_file(int fd);

// "<name>.untrusted-<nanoseconds since the epoch>".
std::string untrusted_name(const std::string& name);

// Renames the entry of the folder to its untrusted name, never replacing anything; the new
// name, or none when it could not be moved.
std::optional<std::string> move_aside(int dir_fd, const std::string& name);

}  // namespace tov_common::config
