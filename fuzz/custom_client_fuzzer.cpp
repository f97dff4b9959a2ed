// The custom-client file reader: any file content is read or refused with a logged error, never
// a crash. With bit 0 of the first byte set, the rest of the input is signed with the reader's
// key first, so that the JSON behind the signature is fuzzed too.
#include <sodium.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "common/custom_client.h"
#include "config/base64.h"
#include "config/paths.h"
#include "config/settings_maps.h"
#include "fuzz_target.h"

namespace norvane_fuzz {

namespace config = tov_common::config;

namespace {

class ErrorCounter : public spdlog::sinks::base_sink<std::mutex> {
 public:
  int errors = 0;

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    if (message.level >= spdlog::level::err) ++errors;
  }
  void flush_() override {}
};

// The signing key, the file, and the state the reader changes, restored after each input.
struct Reader {
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  std::filesystem::path file;
  std::shared_ptr<ErrorCounter> counter = std::make_shared<ErrorCounter>();
  std::string app_name = config::app_name();
  std::array<config::LockedOptionMap*, 8> maps = {
      &config::builtin_settings(),        &config::default_settings(),
      &config::override_settings(),       &config::preset_settings(),
      &config::local_default_settings(),  &config::local_override_settings(),
      &config::default_display_options(), &config::override_display_options()};
  std::array<config::OptionMap, 8> saved;

  Reader() {
    require(sodium_init() >= 0, "libsodium starts");
    crypto_sign_keypair(public_key, secret_key);
    file = std::filesystem::temp_directory_path() /
           ("norvane-custom-client-fuzz-" + std::to_string(getpid()) + ".txt");
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("fuzz", counter));
    for (std::size_t i = 0; i < maps.size(); ++i) saved[i] = maps[i]->values;
  }

  std::string sign(std::string_view message) const {
    std::string signed_message(crypto_sign_BYTES + message.size(), '\0');
    crypto_sign(reinterpret_cast<unsigned char*>(signed_message.data()), nullptr,
                reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret_key);
    return config::base64_encode(signed_message);
  }

  void restore() {
    config::set_app_name(app_name);
    for (std::size_t i = 0; i < maps.size(); ++i) {
      std::unique_lock guard(maps[i]->lock);
      maps[i]->values = saved[i];
    }
  }
};

}  // namespace

Verdict run_one_input(std::span<const std::uint8_t> input) {
  static Reader reader;
  if (input.empty()) return Verdict::Refused;
  const std::string_view rest = as_text(input.subspan(1));
  {
    std::ofstream out(reader.file, std::ios::binary | std::ios::trunc);
    if ((input[0] & 1) != 0) {
      out << " \t" << reader.sign(rest) << "\n";
    } else {
      out << rest;
    }
  }
  reader.counter->errors = 0;
  libkestrio::common::load_custom_client_file(
      reader.file, config::base64_encode(reader.public_key, sizeof reader.public_key));
  // Gone after every input: libFuzzer often ends a process without running destructors.
  std::error_code ignored;
  std::filesystem::remove(reader.file, ignored);
  reader.restore();
  return reader.counter->errors == 0 ? Verdict::Read : Verdict::Refused;
}

}  // namespace norvane_fuzz
