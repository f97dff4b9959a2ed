#include "config/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "config/log.h"
#include "config/paths.h"
#include "config/trusted_folder.h"
#include "config/stale_temporaries.h"
#include "lib/utf8.h"

namespace tov_common::config {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A failure of the file layer, or none.
using Failure = std::optional<std::string>;

struct FileText {
  std::optional<std::string> text;  // none: the file does not exist
  Failure failure;
};

// What a walk to the record's folder had to tell.
void log_folder_notices(const TrustedFolder& folder) {
  for (const auto& notice : folder.notices) TOV_LOG(kConfigTarget, warn, "{}", notice);
  if (folder.refusal) TOV_LOG(kConfigTarget, err, "{}", *folder.refusal);
}

FileText read_all(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return {std::nullopt, kFailedToReadFile};
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  if (!lib::is_valid_utf8(text)) return {std::nullopt, kFailedToReadFile};
  return {std::move(text), std::nullopt};
}

// Whether what stands at the name, though it could not be opened, is no regular file (a link,
// a socket) and so no record.
bool is_no_file(int dir_fd, const std::string& name) {
  struct stat status {};
  return ::fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISREG(status.st_mode);
}

// Opens the record through its checked folder, following no link and reading nothing but a
// regular file of ours alone; anything else there is moved aside and counts as missing.
FileText read_file_text(const std::filesystem::path& path) {
  if (path.empty() || !path.has_filename()) return {};
  const TrustedFolder folder = open_trusted_folder(path.parent_path(), home_dir(), false);
  log_folder_notices(folder);
  if (folder.refusal) return {std::nullopt, kFailedToLoadFile};
  if (!folder.fd.valid()) return {};
  const std::string name = path.filename().string();
  const lib::UniqueFd fd(
      ::openat(folder.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid() && errno == ENOENT) return {};
  if (!fd.valid() && !is_no_file(folder.fd.get(), name)) return {std::nullopt, kFailedToLoadFile};
  if (fd.valid() && is_trusted_file(fd.get())) return read_all(fd.get());
  if (const auto aside = move_aside(folder.fd.get(), name)) {
    TOV_LOG(kConfigTarget, warn,
            "Moved {} aside to {}: it was a link, not a regular file, or others could write it",
            path.native(), (path.parent_path() / *aside).native());
    return {};
  }
  return {std::nullopt, kFailedToReadFile};
}

bool write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

// P with its extension replaced by "<pid>_<thread id>_<nanoseconds since the epoch>".
std::filesystem::path temporary_path(const std::filesystem::path& target) {
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  std::filesystem::path path = target;
  path.replace_extension(std::to_string(::getpid()) + "_" + std::to_string(::syscall(SYS_gettid)) +
                         "_" + std::to_string(nanos));
  return path;
}

// Creates a fresh temporary file beside the record; never opens an existing file or a link.
int create_temporary_file(int dir_fd, const std::filesystem::path& target, std::string* name) {
  for (;;) {
    *name = temporary_path(target).filename().string();
    const int fd = ::openat(dir_fd, name->c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

struct StoreOutcome {
  Failure failure;
  // The file is in place but its directory entry may not have reached the disk.
  std::optional<std::string> directory_sync_failure;
};

// The text reaches the disk in the temporary file before the rename puts it in place, so a
// crash at any moment leaves either the old or the new file whole.
StoreOutcome write_record_file(int dir_fd, const std::filesystem::path& target,
                               const std::string& text) {
  std::string temporary;
  const int fd = create_temporary_file(dir_fd, target, &temporary);
  if (fd < 0) return {kFailedToOpenFile};
  Failure failure;
  if (::fchmod(fd, 0600) != 0) {
    failure = kFailedToSetPermissions;
  } else if (!write_all(fd, text) || ::fdatasync(fd) != 0) {
    failure = kFailedToWriteFile;
  }
  if (::close(fd) != 0 && !failure) failure = kFailedToWriteFile;
  const std::string name = target.filename().string();
  if (!failure && ::renameat(dir_fd, temporary.c_str(), dir_fd, name.c_str()) != 0) {
    failure = kFailedToWriteFile;
  }
  if (failure) {
    ::unlinkat(dir_fd, temporary.c_str(), 0);
    return {failure};
  }
  if (::fsync(dir_fd) != 0) return {std::nullopt, std::strerror(errno)};
  return {};
}

// Temporary files of this record that killed stores left in its open folder.
void remove_stale_temporaries_of(int dir_fd, const std::filesystem::path& target) {
  const std::string stem = target.stem().string();
  remove_stale_temporaries(dir_fd, [&stem](const std::string& name) { return name == stem; });
}

StoreOutcome store_text(const std::filesystem::path& path,
                        const std::function<std::string()>& serialize) {
  const std::filesystem::path file_name = path.filename();
  if (path.empty() || file_name.empty() || file_name == "." || file_name == "..") {
    return {bad_configuration_directory(path)};
  }
  const TrustedFolder folder = open_trusted_folder(path.parent_path(), home_dir(), true);
  log_folder_notices(folder);
  if (!folder.fd.valid()) return {kFailedToCreateDirectory};
  const std::string text = serialize();
  if (!lib::is_valid_utf8(text)) return {kFailedToSerialize};
  remove_stale_temporaries_of(folder.fd.get(), path);
  return write_record_file(folder.fd.get(), path, text);
}

// The last store failure of each record, until it next stores.
class RepeatedFailures {
 public:
  // Whether the failure is new for the record (and so to be logged).
  bool note(const std::string& suffix, const std::string& failure) {
    std::lock_guard guard(lock_);
    auto [it, inserted] = last_.try_emplace(suffix, failure);
    if (inserted) return true;
    if (it->second == failure) return false;
    it->second = failure;
    return true;
  }
  void clear(const std::string& suffix) {
    std::lock_guard guard(lock_);
    last_.erase(suffix);
  }

 private:
  std::mutex lock_;
  std::map<std::string, std::string> last_;
};

RepeatedFailures& repeated_failures() {
  static auto* failures = new RepeatedFailures;
  return *failures;
}

}  // namespace

std::string bad_configuration_directory(const std::filesystem::path& path) {
  return "Bad configuration directory: " + path.native() + " is a root or prefix";
}

namespace detail {

void log_load_failure(const std::string& suffix, const char* failure) {
  TOV_LOG(kConfigTarget, err, "Failed to load config '{}': {}", config_file_path(suffix).native(),
          failure);
}

std::optional<toml::table> read_record_table(const std::string& suffix) {
  const std::filesystem::path path = config_file_path(suffix);
  FileText file = read_file_text(path);
  if (file.failure) {
    log_load_failure(suffix, file.failure->c_str());
    return std::nullopt;
  }
  if (!file.text) return std::nullopt;
  std::string_view text = *file.text;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  try {
    return toml::parse(text, path.native());
  } catch (const toml::parse_error&) {
    log_load_failure(suffix, kBadTomlData);
    return std::nullopt;
  }
}

bool store_record_text(const std::string& suffix, const std::function<std::string()>& serialize) {
  const StoreOutcome outcome = store_text(config_file_path(suffix), serialize);
  if (outcome.failure) {
    // A cause that repeats (a full disk under a flood of stores) is logged once.
    if (repeated_failures().note(suffix, *outcome.failure)) {
      TOV_LOG(kConfigTarget, err, "Failed to store {} config: {}", suffix, *outcome.failure);
    }
    return false;
  }
  repeated_failures().clear(suffix);
  if (outcome.directory_sync_failure) {
    TOV_LOG(kConfigTarget, err, "Stored {} config, but failed to sync its directory: {}", suffix,
            *outcome.directory_sync_failure);
  }
  return true;
}

}  // namespace detail
}  // namespace tov_common::config
