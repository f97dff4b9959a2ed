/*
 * Exercises storing a received codec config, which updates an in-memory record, a received flag
 * and a file on disk. Record and flag belong to the process, so the tests run in a child process
 * with a temporary home, and no test sees what another has stored. JSON text goes in through the
 * store call; the tests then look at the snapshot, the file and the log.
 */
#include "common/hwcodec/hwcodec_store.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include <filesystem>

#include "common/hwcodec/hwcodec_json.h"
#include "config/paths.h"
#include "test_support.h"

namespace grablo::common::hwcodec {
namespace {

using config_test::LogCapture;
using config_test::read_file;
using config_test::run_in_child;
using config_test::TempHome;
using config_test::write_file;

// Compact on purpose: the file is expected to hold the pretty form, so storing the incoming text
// unchanged would fail.
constexpr const char* kOneEncoder =
    R"({"signature":9,"ram_encode":[{"name":"enc","format":"VP9","priority":3,)"
    R"("hwdevice":"AV_HWDEVICE_TYPE_VIDEOTOOLBOX"}],"ram_decode":[]})";

// Computed on each call rather than once, because the tests call it only after TempHome has been
// set up.
std::filesystem::path hwcodec_file() {
  return tov_common::config::config_file_path(kHwcodecSuffix);
}

// The JSON text held by the stored file's `config` key.
std::string stored_json() {
  const auto table = toml::parse(read_file(hwcodec_file()));
  // The file is TOML with the JSON as one string value. The fallback is not valid JSON, so a
  // missing key fails the comparison instead of passing as an empty config.
  return table["config"].value_or(std::string("<missing>"));
}

TEST(HwcodecStore, NothingIsKnownBeforeTheFirstStoreWhateverTheFileHolds) {
  run_in_child([] {
    TempHome home;
    // The file holds a valid config, so an empty snapshot shows that the record is not loaded from
    // disk.
    write_file(hwcodec_file(), "config = '{\"signature\": 5}'\n");
    EXPECT_FALSE(hwcodec_config_received());
    EXPECT_EQ(hwcodec_config_snapshot(), std::nullopt);
  });
}

TEST(HwcodecStore, StoreKeepsTheRecordAndWritesItsPrettyJson) {
  run_in_child([] {
    TempHome home;
    LogCapture log;
    store_hwcodec_config(kOneEncoder);
    EXPECT_TRUE(hwcodec_config_received());
    const auto expected = read_hwcodec_config(kOneEncoder);
    ASSERT_TRUE(expected);
    EXPECT_EQ(hwcodec_config_snapshot(), *expected);
    EXPECT_EQ(stored_json(), hwcodec_config_to_pretty_json(*expected));
    EXPECT_EQ(config_test::file_mode(hwcodec_file()), 0600u);
    EXPECT_TRUE(log.contains("grablo::common::hwcodec|info|set hwcodec config"));
    EXPECT_TRUE(
        log.contains("grablo::common::hwcodec|debug|HwCodecConfig { signature: 9, "
                     "ram_encode: [CodecInfo { name: \"enc\", mc_name: None, format: VP9, "
                     "priority: 3, hwdevice: AV_HWDEVICE_TYPE_VIDEOTOOLBOX }], "
                     "ram_decode: [] }"));
  });
}

TEST(HwcodecStore, UnreadableTextIsStoredAsTheEmptyRecord) {
  run_in_child([] {
    TempHome home;
    // A good record is stored first, so the empty one below must have replaced it. The snapshot
    // then holds a default record, which differs from the nullopt seen before the first store.
    store_hwcodec_config(kOneEncoder);
    store_hwcodec_config("not json at all");
    EXPECT_EQ(hwcodec_config_snapshot(), HwCodecConfig{});
    EXPECT_EQ(stored_json(), hwcodec_config_to_pretty_json(HwCodecConfig{}));
  });
}

TEST(HwcodecStore, FailedFileWriteStillUpdatesTheRecordAndTheFlag) {
  run_in_child([] {
    TempHome home;
    LogCapture log;
    // A full disk: no file of the child may grow past one byte.
    signal(SIGXFSZ, SIG_IGN);
    // Exceeding the limit raises SIGXFSZ, which ends a process by default; with the signal
    // ignored, the write fails with an error instead. Lowering the hard limit too is acceptable
    // only because the child process is discarded.
    const rlimit limit{1, 1};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    store_hwcodec_config(kOneEncoder);
    EXPECT_TRUE(log.contains(
        "tov_common::config|error|Failed to store _hwcodec config: Failed to write configuration file"));
    EXPECT_TRUE(hwcodec_config_received());
    ASSERT_TRUE(hwcodec_config_snapshot());
    EXPECT_EQ(hwcodec_config_snapshot()->signature, 9u);
  });
}

}  // namespace
}  // namespace grablo::common::hwcodec
