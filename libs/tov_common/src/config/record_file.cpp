#include "config/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "config/log.h"
#include "config/paths.h"
#include "config/private_dir.h"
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

bool is_regular_file(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Follows no link and opens nothing but a regular file.
FileText read_file_text(const std::filesystem::path& path) {
  const int fd = path.empty() ? -1
                              : ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (path.empty() || errno == ENOENT) return {};
    return {std::nullopt, kFailedToLoadFile};
  }
  if (!is_regular_file(fd)) {
    ::close(fd);
    return {std::nullopt, kFailedToReadFile};
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      return {std::nullopt, kFailedToReadFile};
    }
    if (count == 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  if (!lib::is_valid_utf8(text)) return {std::nullopt, kFailedToReadFile};
  return {std::move(text), std::nullopt};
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

// Creates a fresh temporary file beside target; never opens an existing file or a link.
int create_temporary_file(const std::filesystem::path& target, std::filesystem::path* path) {
  for (;;) {
    *path = temporary_path(target);
    const int fd =
        ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// Makes a rename inside the directory durable; the system's failure text, or none.
std::optional<std::string> sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::optional<std::string> failure;
  if (::fsync(fd) != 0) failure = std::strerror(errno);
  ::close(fd);
  return failure;
}

struct StoreOutcome {
  Failure failure;
  // The file is in place but its directory entry may not have reached the disk.
  std::optional<std::string> directory_sync_failure;
};

// The text reaches the disk in the temporary file before the rename puts it in place, so a
// crash at any moment leaves either the old or the new file whole.
StoreOutcome write_record_file(const std::filesystem::path& target, const std::string& text) {
  std::filesystem::path temporary;
  const int fd = create_temporary_file(target, &temporary);
  if (fd < 0) return {kFailedToOpenFile};
  Failure failure;
  if (::fchmod(fd, 0600) != 0) {
    failure = kFailedToSetPermissions;
  } else if (!write_all(fd, text) || ::fdatasync(fd) != 0) {
    failure = kFailedToWriteFile;
  }
  if (::close(fd) != 0 && !failure) failure = kFailedToWriteFile;
  if (!failure && ::rename(temporary.c_str(), target.c_str()) != 0) failure = kFailedToWriteFile;
  if (failure) {
    ::unlink(temporary.c_str());
    return {failure};
  }
  return {std::nullopt, sync_directory(target.has_parent_path() ? target.parent_path() : ".")};
}

// Temporary files of this record that killed stores left.
void remove_stale_temporaries_of(const std::filesystem::path& target) {
  const std::string stem = target.stem().string();
  remove_stale_temporaries(target.parent_path(),
                           [&stem](const std::string& name) { return name == stem; });
}

StoreOutcome store_text(const std::filesystem::path& path,
                        const std::function<std::string()>& serialize) {
  const std::filesystem::path file_name = path.filename();
  if (path.empty() || file_name.empty() || file_name == "." || file_name == "..") {
    return {bad_configuration_directory(path)};
  }
  if (!create_private_directories(path.parent_path())) return {kFailedToCreateDirectory};
  const std::string text = serialize();
  if (!lib::is_valid_utf8(text)) return {kFailedToSerialize};
  remove_stale_temporaries_of(path);
  return write_record_file(path, text);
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

void store_record_text(const std::string& suffix, const std::function<std::string()>& serialize) {
  const StoreOutcome outcome = store_text(config_file_path(suffix), serialize);
  if (outcome.failure) {
    TOV_LOG(kConfigTarget, err, "Failed to store {} config: {}", suffix, *outcome.failure);
  } else if (outcome.directory_sync_failure) {
    TOV_LOG(kConfigTarget, err, "Stored {} config, but failed to sync its directory: {}", suffix,
            *outcome.directory_sync_failure);
  }
}

}  // namespace detail
}  // namespace tov_common::config
