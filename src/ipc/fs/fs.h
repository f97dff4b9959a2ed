/*
 * Plain value types for file-system requests and notices, gathered in the variant FS. The order of
 * its alternatives serves as their numbering: the readers in read_fs.cpp pick an alternative by
 * index, emplace it and fill it through a field table, so a new alternative needs a struct, a name
 * at the same position and a table there. The structs hold no behaviour beyond member-wise
 * equality, which takes in a newly added member by itself.
 */
#pragma once
// The file-system requests and notices carried by Data::FS.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace libkestrio::ipc::fs {

using Bytes = std::vector<std::uint8_t>;
// Name and size of each file of a write job.
using FileList = std::vector<std::pair<std::string, std::uint64_t>>;

struct ReadEmptyDirs {
  std::string dir;
  bool include_hidden = false;
  friend bool operator==(const ReadEmptyDirs&, const ReadEmptyDirs&) = default;
};
struct ReadDir {
  std::string dir;
  bool include_hidden = false;
  friend bool operator==(const ReadDir&, const ReadDir&) = default;
};
struct RemoveDir {
  std::string path;
  std::int32_t id = 0;
  bool recursive = false;
  friend bool operator==(const RemoveDir&, const RemoveDir&) = default;
};
struct RemoveFile {
  std::string path;
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  friend bool operator==(const RemoveFile&, const RemoveFile&) = default;
};
struct CreateDir {
  std::string path;
  std::int32_t id = 0;
  friend bool operator==(const CreateDir&, const CreateDir&) = default;
};
// The total is a field of its own: nothing here derives it from the sizes in the file list or
// checks the two against each other.
struct NewWrite {
  std::string path;
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  FileList files;
  bool overwrite_detection = false;
  std::uint64_t total_size = 0;
  std::int32_t conn_id = 0;
  friend bool operator==(const NewWrite&, const NewWrite&) = default;
};
struct CancelWrite {
  std::int32_t id = 0;
  friend bool operator==(const CancelWrite&, const CancelWrite&) = default;
};
struct WriteBlock {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  // The flag below does not change how these bytes are read; both are stored side by side, and
  // whoever uses the data has to look at it.
  Bytes data;
  bool compressed = false;
  friend bool operator==(const WriteBlock&, const WriteBlock&) = default;
};
struct WriteDone {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  friend bool operator==(const WriteDone&, const WriteDone&) = default;
};
struct WriteError {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  std::string err;
  friend bool operator==(const WriteError&, const WriteError&) = default;
};
struct WriteOffset {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  std::uint32_t offset_blk = 0;
  friend bool operator==(const WriteOffset&, const WriteOffset&) = default;
};
struct CheckDigest {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  std::uint64_t file_size = 0;
  std::uint64_t last_modified = 0;
  bool is_upload = false;
  bool is_resume = false;
  friend bool operator==(const CheckDigest&, const CheckDigest&) = default;
};
// The only variant without fields: its content is the byte array itself.
struct SendConfirm {
  Bytes bytes;
  friend bool operator==(const SendConfirm&, const SendConfirm&) = default;
};
// The id comes before the path here, unlike in the other requests that carry both; the field table
// keeps the same order.
struct Rename {
  std::int32_t id = 0;
  std::string path;
  std::string new_name;
  friend bool operator==(const Rename&, const Rename&) = default;
};
struct ReadFile {
  std::string path;
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  bool include_hidden = false;
  std::int32_t conn_id = 0;
  bool overwrite_detection = false;
  friend bool operator==(const ReadFile&, const ReadFile&) = default;
};
struct CancelRead {
  std::int32_t id = 0;
  std::int32_t conn_id = 0;
  friend bool operator==(const CancelRead&, const CancelRead&) = default;
};
// Skip and offset are independent fields, not alternatives, so one value can hold skip = true
// together with a non-zero offset.
struct SendConfirmForRead {
  std::int32_t id = 0;
  std::int32_t file_num = 0;
  bool skip = false;
  std::uint32_t offset_blk = 0;
  std::int32_t conn_id = 0;
  friend bool operator==(const SendConfirmForRead&, const SendConfirmForRead&) = default;
};
struct ReadAllFiles {
  std::string path;
  std::int32_t id = 0;
  bool include_hidden = false;
  std::int32_t conn_id = 0;
  friend bool operator==(const ReadAllFiles&, const ReadAllFiles&) = default;
};

// The alternative's index is the variant's index (0 to 17).
using FS = std::variant<ReadEmptyDirs, ReadDir, RemoveDir, RemoveFile, CreateDir, NewWrite,
                        CancelWrite, WriteBlock, WriteDone, WriteError, WriteOffset, CheckDigest,
                        SendConfirm, Rename, ReadFile, CancelRead, SendConfirmForRead,
                        ReadAllFiles>;

// Entry i must name alternative i of FS: index 5 is NewWrite in both lists, index 12 SendConfirm.
inline constexpr std::array<std::string_view, 18> kFsVariantNames = {
    "ReadEmptyDirs", "ReadDir",     "RemoveDir",   "RemoveFile",   "CreateDir",
    "NewWrite",      "CancelWrite", "WriteBlock",  "WriteDone",    "WriteError",
    "WriteOffset",   "CheckDigest", "SendConfirm", "Rename",       "ReadFile",
    "CancelRead",    "SendConfirmForRead",         "ReadAllFiles"};
// Compares the counts only. Two swapped names would still compile, and one variant's content would
// then be read with the other's layout, so the order has to be kept by hand.
static_assert(kFsVariantNames.size() == std::variant_size_v<FS>);

}  // namespace libkestrio::ipc::fs
