/*
 * Answers the update keys of the core's common get and set calls and takes a package from download
 * to install request. A set call starts the download on a detached thread and reports its id by an
 * event; get calls then poll sizes and error under that id. A finished file is listed under its
 * address, where preparation looks it up and keeps or deletes it by its signature. The tables
 * share one state and mutex, while a download has its own lock and atomics; the two locks are
 * never held together.
 */
#include "libkestrio/update_answers.h"

#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/url/parse.hpp>

#include "macos/security/code_signature.h"

namespace kestrio::standin {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;

namespace {

using Args = std::vector<RecordedArg>;

constexpr const char* kFilePrefix = "download-file-";
constexpr const char* kDataPrefix = "download-data-";
constexpr const char* kNotFound = "error:Downloader not found";
constexpr int kSocketTimeoutSeconds = 30;
constexpr size_t kChunkBytes = 64 * 1024;

// A missing argument and one that is not a string both read as empty text; an empty key then
// matches no update key.
std::string text(const Args& args, size_t index) {
  if (index >= args.size()) return "";
  const nlohmann::json& value = args[index].value;
  return value.is_string() ? value.get<std::string>() : std::string();
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// One download: its progress as the UI polls it, and the socket a cancel shuts down.
struct Download {
  std::string url;
  fs::path file;  // where the package goes once complete
  fs::path part;  // where it is written until then
  std::atomic<int64_t> total{-1};  // -1 while the size is unknown
  std::atomic<int64_t> downloaded{0};
  std::atomic<bool> cancelled{false};
  // Guards error and socket. The sizes and the cancel flag are atomic instead, since the worker
  // thread changes or reads them while other threads poll or cancel.
  std::mutex mutex;
  std::string error;
  int socket = -1;

  void shutDown() {
    // The flag is set before the socket is looked at, and fetch stores the socket before it looks
    // at the flag. Whichever comes first, either the shutdown reaches the socket or fetch sees the
    // cancel.
    cancelled = true;
    std::lock_guard lock(mutex);
    // Shutting down wakes a blocked read but leaves the descriptor open, as closing it belongs to
    // the socket object in fetch.
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
  }
};

struct UpdateState {
  std::mutex mutex;
  std::map<std::string, std::string> packages;  // version -> package file name
  std::map<std::string, std::shared_ptr<Download>> downloads;
  std::map<std::string, fs::path> finishedFiles;  // package address -> file
  std::map<std::string, fs::path> prepared;       // package address -> file
  std::vector<std::string> installRequests;
  uint64_t nextId = 1;
};

// Allocated once and never freed, so a detached download thread can still use it while the process
// exits.
UpdateState& state() {
  static UpdateState* updates = new UpdateState;
  return *updates;
}

fs::path updatesFolder() {
  const char* home = std::getenv("HOME");
  return fs::path(home ? home : "/tmp") / "Library" / "Caches" / "Norvane" / "updates";
}

void pushEvent(nlohmann::json event) { control::pushGlobalEvent("main", event.dump()); }

struct Target {
  std::string host;
  std::string port;
  std::string path;
  std::string fileName;
};

// An http address whose last path segment names a plain file; otherwise throws with the reason.
Target parseTarget(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) throw std::runtime_error("Invalid package address: " + url);
  if (parsed->scheme() != "http") throw std::runtime_error("Unsupported scheme of the package address: " + url);
  Target target{parsed->host(), parsed->has_port() ? std::string(parsed->port()) : "80",
                parsed->encoded_target().empty() ? "/" : std::string(parsed->encoded_target()), ""};
  const std::string path = parsed->path();
  target.fileName = path.substr(path.rfind('/') + 1);
  // The name is appended to the updates folder, so "." and ".." are refused. A path ending in "/"
  // or no path at all gives an empty name and is refused too.
  if (target.host.empty() || target.fileName.empty() || target.fileName == "." || target.fileName == ".." ||
      target.fileName.find('\0') != std::string::npos) {
    throw std::runtime_error("Invalid package address: " + url);
  }
  return target;
}

void fetch(Download& download, const Target& target) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  asio::ip::tcp::socket socket(io);
  asio::connect(socket, resolver.resolve(target.host, target.port));
  {
    std::lock_guard lock(download.mutex);
    download.socket = socket.native_handle();
  }
  // Until the connection stands there is no stored socket to shut down, so a cancel made meanwhile
  // takes effect here.
  if (download.cancelled) return;
  timeval timeout{kSocketTimeoutSeconds, 0};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

  http::request<http::empty_body> request{http::verb::get, target.path, 11};
  request.set(http::field::host, target.host);
  request.set(http::field::user_agent, "Norvane");
  http::write(socket, request);

  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
  // The parser's default body limit would end a large package with an error.
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  http::read_header(socket, buffer, parser);
  if (parser.get().result() != http::status::ok) {
    throw std::runtime_error("HTTP status " + std::to_string(parser.get().result_int()));
  }
  // A response without a content length leaves the total at -1, which pollers see as null.
  if (parser.content_length()) download.total = static_cast<int64_t>(*parser.content_length());

  std::ofstream out(download.part, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Failed to create " + download.part.string());
  std::vector<char> chunk(kChunkBytes);
  int64_t last = 0;  // the last bytes count once the package is in place
  while (!parser.is_done() && !download.cancelled) {
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    beast::error_code error;
    http::read_some(socket, buffer, parser, error);
    // This error only says that the chunk is full; the next round hands the parser the same chunk
    // again.
    if (error == http::error::need_buffer) error = {};
    if (error) throw beast::system_error(error);
    // The parser leaves the unused room in size: 65,536 offered with 65,000 left over means 536
    // bytes arrived.
    const size_t got = chunk.size() - parser.get().body().size;
    out.write(chunk.data(), static_cast<std::streamsize>(got));
    if (!out) throw std::runtime_error("Failed to write " + download.part.string());
    // The final bytes are held back from the count. If the last read brings 18,928 of 150,000
    // bytes, pollers see 131,072 until the file is renamed and listed, so a full count means that
    // preparation can find it.
    if (parser.is_done()) {
      last = static_cast<int64_t>(got);
    } else {
      download.downloaded += static_cast<int64_t>(got);
    }
  }
  out.close();
  // Buffered bytes may fail to reach the disk only at the close, so this check must come before
  // the rename.
  if (!out) throw std::runtime_error("Failed to write " + download.part.string());
  if (download.cancelled) return;
  fs::rename(download.part, download.file);
  {
    std::lock_guard lock(state().mutex);
    state().finishedFiles[download.url] = download.file;
  }
  download.downloaded += last;
  // With no announced size, the byte count becomes the total once everything has arrived.
  if (download.total < 0) download.total = download.downloaded.load();
}

// The thread's whole life. Failures end up as text in the download, since an exception leaving a
// detached thread would end the process.
void run(std::shared_ptr<Download> download, Target target) {
  std::string error;
  try {
    fetch(*download, target);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  // After a success the part file has been renamed and there is nothing to remove; after a failure
  // or cancel this deletes the partial data.
  std::error_code ignored;
  fs::remove(download->part, ignored);
  std::lock_guard lock(download->mutex);
  download->socket = -1;
  // A cancel makes the read fail as well, and that error is dropped because the stop was asked
  // for.
  download->error = download->cancelled ? "" : error;
}

// Every call ends in one event: an error when the address or folder is unusable, otherwise the id
// to poll. Later failures show only in the polled data.
void startDownload(const std::string& url) {
  Target target;
  try {
    target = parseTarget(url);
    fs::create_directories(updatesFolder());
  } catch (const std::exception& error) {
    pushEvent({{"name", "download-new-version"}, {"error", error.what()}});
    return;
  }
  auto download = std::make_shared<Download>();
  download->url = url;
  download->file = updatesFolder() / target.fileName;
  std::string id;
  {
    std::lock_guard lock(state().mutex);
    id = std::to_string(state().nextId++);
    state().downloads[id] = download;
  }
  // The id keeps two downloads of one file apart while they write, as in "app.dmg.3.part" and
  // "app.dmg.4.part".
  download->part = updatesFolder() / (target.fileName + "." + id + ".part");
  // The thread shares ownership, so the download outlives its removal from the table.
  std::thread(run, download, std::move(target)).detach();
  pushEvent({{"name", "download-new-version"}, {"id", id}});
}

// Removes the entry and hands it to the caller, so a later poll of the id answers "not found". An
// unknown id gives null.
std::shared_ptr<Download> takeDownload(const std::string& id) {
  std::lock_guard lock(state().mutex);
  auto it = state().downloads.find(id);
  if (it == state().downloads.end()) return nullptr;
  auto download = it->second;
  state().downloads.erase(it);
  return download;
}

std::string downloadData(const std::string& id) {
  std::shared_ptr<Download> download;
  {
    std::lock_guard lock(state().mutex);
    auto it = state().downloads.find(id);
    if (it == state().downloads.end()) return kNotFound;
    download = it->second;
  }
  nlohmann::json data = {{"downloaded_size", download->downloaded.load()}};
  const int64_t total = download->total;
  data["total_size"] = total < 0 ? nlohmann::json() : nlohmann::json(total);
  std::lock_guard lock(download->mutex);
  data["error"] = download->error.empty() ? nlohmann::json() : nlohmann::json(download->error);
  return data.dump();
}

// Why the package may not be installed, or the empty text: its signer must be the running program's.
std::string refusal(const fs::path& file) {
  const macos::security::SignatureCheck check = macos::security::check_code_signature(file.string());
  if (!check.valid) return "The package's code signature is not valid: " + check.error;
  // A valid signature is not enough: the signer must also equal the running program's identity at
  // this moment.
  if (check.identity != macos::security::running_program_identity()) {
    return "The package is signed by another identity: " + check.identity;
  }
  return "";
}

// A refused package is deleted: it is never installed, so it does not stay on disk.
std::string preparePackage(const std::string& url) {
  fs::path file;
  {
    std::lock_guard lock(state().mutex);
    auto it = state().finishedFiles.find(url);
    if (it == state().finishedFiles.end()) return "The downloaded package was not found: " + url;
    file = it->second;
  }
  // The signature is checked without the lock, so polls and other calls go on meanwhile.
  const std::string refused = refusal(file);
  std::lock_guard lock(state().mutex);
  if (refused.empty()) {
    state().prepared[url] = file;
  } else {
    // The address is forgotten along with the file, so preparing it again answers "not found"
    // until a new download finishes.
    state().finishedFiles.erase(url);
    std::error_code ignored;
    fs::remove(file, ignored);
  }
  return refused;
}

nlohmann::json setCommon(const std::string& key, const std::string& value) {
  if (key == "download-new-version") {
    startDownload(value);
  } else if (key == "cancel-downloader") {
    if (auto download = takeDownload(value)) download->shutDown();
  } else if (key == "remove-downloader") {
    // Only drops the entry: a download still running goes on and lists its file when done, unlike
    // after a cancel.
    takeDownload(value);
  } else if (key == "extract-update-dmg") {
    pushEvent({{"name", "extract-update-dmg"}, {"err", preparePackage(value)}});
  } else if (key == "update-me") {
    std::lock_guard lock(state().mutex);
    state().installRequests.push_back(value);
  }
  return nlohmann::json();
}

// The prefix picks the table and the rest is the lookup key: "download-file-1.2.0" looks up
// version "1.2.0". Failed lookups answer with a text starting "error:", while a foreign key gives
// no answer.
std::optional<nlohmann::json> getCommon(const std::string& key) {
  if (startsWith(key, kDataPrefix)) return downloadData(key.substr(std::string(kDataPrefix).size()));
  if (startsWith(key, kFilePrefix)) {
    const std::string version = key.substr(std::string(kFilePrefix).size());
    std::lock_guard lock(state().mutex);
    auto it = state().packages.find(version);
    if (it == state().packages.end()) return "error:No package of version " + version + " for this platform";
    return it->second;
  }
  return std::nullopt;
}

bool isSetKey(const std::string& key) {
  return key == "download-new-version" || key == "cancel-downloader" || key == "remove-downloader" ||
         key == "extract-update-dmg" || key == "update-me";
}

}  // namespace

// A set call is claimed only for the five update keys and answers JSON null, which differs from no
// answer at all.
std::optional<nlohmann::json> updateAnswer(Op operation, const std::vector<RecordedArg>& args) {
  const std::string key = text(args, 0);
  if (operation == Op::main_set_common && isSetKey(key)) return setCommon(key, text(args, 1));
  if (operation == Op::main_get_common || operation == Op::main_get_common_sync) return getCommon(key);
  return std::nullopt;
}

void resetUpdateState() {
  // The entries are moved out first, so the shutdowns run after the state lock is released. The id
  // counter is kept, so threads still ending never share a part file name with new downloads.
  std::map<std::string, std::shared_ptr<Download>> downloads;
  {
    std::lock_guard lock(state().mutex);
    downloads.swap(state().downloads);
    state().packages.clear();
    state().finishedFiles.clear();
    state().prepared.clear();
    state().installRequests.clear();
  }
  for (auto& [id, download] : downloads) download->shutDown();
  macos::security::set_running_program_identity(macos::security::kDefaultIdentity);
}

namespace control {

void setUpdatePackage(const std::string& version, const std::string& fileName) {
  std::lock_guard lock(state().mutex);
  state().packages[version] = fileName;
}

std::vector<std::string> preparedPackages() {
  std::lock_guard lock(state().mutex);
  std::vector<std::string> urls;
  for (const auto& [url, file] : state().prepared) urls.push_back(url);
  return urls;
}

// A copy in order of arrival, with repeated requests kept.
std::vector<std::string> installRequests() {
  std::lock_guard lock(state().mutex);
  return state().installRequests;
}

// The qualifier is needed: the bare name would find this function itself and recurse.
std::string updatesFolder() { return standin::updatesFolder().string(); }

void setRunningProgramIdentity(const std::string& identity) { macos::security::set_running_program_identity(identity); }

}  // namespace control
}  // namespace kestrio::standin
