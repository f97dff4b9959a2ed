/*
 * Checks the JSON reader and writer for hardware codec configs against exact text and exact
 * records. The write tests pin both output forms byte for byte, and a round trip then feeds both
 * forms to the reader and expects an equal record. The remaining read tests take hand-written
 * text: accepted variants first, then refusals, then numeric limits. Reading returns either a
 * record or an error with a message, so the tests check for success before they dereference the
 * result.
 */
#include "common/hwcodec/hwcodec_json.h"

#include <gtest/gtest.h>

namespace grablo::common::hwcodec {
namespace {

// The encoder and decoder entries are shared by the write tests and the round trip. They leave the
// second field, mc_name, empty because the writer drops it; a value there would make the round
// trip compare unequal.
const CodecInfo kEncoder{"h264_videotoolbox", std::nullopt, CodecFormat::H264, 0,
                         HwDeviceType::VideoToolbox};
// Carries two hard cases at once: quotes inside the name, which must come out escaped, and the
// lowest 32-bit priority. That priority is written as a subtraction because 2147483648 alone does
// not fit an int.
const CodecInfo kDecoder{"hevc \"dec\"", std::nullopt, CodecFormat::H265, -2147483647 - 1,
                         HwDeviceType::None};

TEST(HwcodecJsonWrite, CompactFormHasNoWhitespaceAndFixedMemberOrder) {
  EXPECT_EQ(hwcodec_config_to_json({}), R"({"signature":0,"ram_encode":[],"ram_decode":[]})");
  // The signature is 2^64 - 1, so this also shows that it is written as a full unsigned integer,
  // without sign or rounding.
  EXPECT_EQ(hwcodec_config_to_json({18446744073709551615u, {kEncoder}, {kDecoder}}),
            R"({"signature":18446744073709551615,"ram_encode":[{"name":"h264_videotoolbox",)"
            R"("format":"H264","priority":0,"hwdevice":"AV_HWDEVICE_TYPE_VIDEOTOOLBOX"}],)"
            R"("ram_decode":[{"name":"hevc \"dec\"","format":"H265","priority":-2147483648,)"
            R"("hwdevice":"AV_HWDEVICE_TYPE_NONE"}]})");
}

TEST(HwcodecJsonWrite, McNameIsNeverWritten) {
  // The same entry goes into both lists, so a writer that leaked the field for encoders or
  // decoders alone would be caught.
  CodecInfo with_mc = kEncoder;
  with_mc.mc_name = "OMX.encoder";
  const HwCodecConfig config{1, {with_mc}, {with_mc}};
  EXPECT_EQ(hwcodec_config_to_json(config).find("mc_name"), std::string::npos);
  EXPECT_EQ(hwcodec_config_to_pretty_json(config).find("mc_name"), std::string::npos);
}

TEST(HwcodecJsonWrite, PrettyFormWithOneEncoderTakesTwelveLines) {
  // Three lines open the object and the list, six hold the entry, and three close it: 3 + 6 + 3 =
  // 12. An empty list stays on its line as [], and no newline follows the last brace.
  EXPECT_EQ(hwcodec_config_to_pretty_json({7, {kEncoder}, {}}),
            "{\n"
            "  \"signature\": 7,\n"
            "  \"ram_encode\": [\n"
            "    {\n"
            "      \"name\": \"h264_videotoolbox\",\n"
            "      \"format\": \"H264\",\n"
            "      \"priority\": 0,\n"
            "      \"hwdevice\": \"AV_HWDEVICE_TYPE_VIDEOTOOLBOX\"\n"
            "    }\n"
            "  ],\n"
            "  \"ram_decode\": []\n"
            "}");
}

TEST(HwcodecJsonRead, BothFormsReadBackWhatWasWritten) {
  const HwCodecConfig config{42, {kEncoder, kDecoder}, {kDecoder}};
  for (const std::string& text :
       {hwcodec_config_to_json(config), hwcodec_config_to_pretty_json(config)}) {
    auto read = read_hwcodec_config(text);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, config);
  }
}

TEST(HwcodecJsonRead, EmptyObjectArrayAndMissingMembersGiveDefaults) {
  // Unknown members are skipped whatever they contain. A top-level array is read by position, so
  // "[0, []]" gives the signature and the encoder list and leaves the decoder list at its default.
  for (const char* text : {"{}", "[]", " \t\r\n{ \"other\" : [1, {\"x\": null}] }\n", "[0, []]",
                           R"({"ram_decode": []})"}) {
    auto read = read_hwcodec_config(text);
    ASSERT_TRUE(read) << text << ": " << read.error().message;
    EXPECT_EQ(*read, HwCodecConfig{}) << text;
  }
}

TEST(HwcodecJsonRead, EntryFormsAndNameForms) {
  // An entry may be an array in the order name, format, priority, hwdevice, or an object with its
  // members in any order. An enum name may be a plain string or an object with that single key and
  // a null value. The unknown member "extra" is skipped even though it repeats a key, and a given
  // mc_name is dropped, so the second entry still expects nullopt.
  auto read = read_hwcodec_config(
      R"({"ram_encode": [["a", {"H264": null}, 5, "AV_HWDEVICE_TYPE_VULKAN"],)"
      R"( {"hwdevice": {"AV_HWDEVICE_TYPE_QSV": null}, "mc_name": "m", "priority": -1,)"
      R"( "format": "AV1", "name": "b", "extra": {"a": 1, "a": 2}}]})");
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->ram_encode.size(), 2u);
  EXPECT_EQ(read->ram_encode[0],
            (CodecInfo{"a", std::nullopt, CodecFormat::H264, 5, HwDeviceType::Vulkan}));
  EXPECT_EQ(read->ram_encode[1],
            (CodecInfo{"b", std::nullopt, CodecFormat::AV1, -1, HwDeviceType::Qsv}));
}

struct Refused {
  const char* text;
  const char* error;  // the expected message, or "" when only the refusal matters
};

TEST(HwcodecJsonRead, RefusedTexts) {
  const std::string entry = R"("x","VP8",1,"AV_HWDEVICE_TYPE_DRM")";
  // Arrays are stricter than objects: a surplus element is refused, while an unknown member is
  // ignored. Numbers must be written as integers, so 1.0 and 1e3 fail despite their whole values,
  // and 18446744073709551616 is one past the unsigned 64-bit range. Format names are
  // case-sensitive.
  const Refused cases[] = {
      {"not json", ""},
      {"\"text\"", ""},
      {"{} x", ""},
      {R"({"signature": -1})", ""},
      {R"({"signature": 1.5})", ""},
      {R"({"signature": 1e3})", ""},
      {R"({"signature": 18446744073709551616})", ""},
      {R"({"signature": "1"})", ""},
      {R"({"signature": 1, "signature": 2})", "duplicate field `signature`"},
      {R"({"ram_encode": [], "ram_encode": []})", "duplicate field `ram_encode`"},
      {"[0, [], [], 4]", ""},
      {R"({"ram_encode": [["x", "VP8", 1]]})",
       "invalid length 3, expected struct CodecInfo with 4 elements"},
      {R"({"ram_encode": [[]]})", "invalid length 0, expected struct CodecInfo with 4 elements"},
      {R"({"ram_encode": [["x", "VP8", 1, "AV_HWDEVICE_TYPE_DRM", 5]]})", ""},
      {R"({"ram_encode": [{"name": "x", "format": "VP8", "priority": 1}]})",
       "missing field `hwdevice`"},
      {R"({"ram_encode": [{"name": "x", "name": "y", "format": "VP8", "priority": 1,
           "hwdevice": "AV_HWDEVICE_TYPE_DRM"}]})",
       "duplicate field `name`"},
      {R"({"ram_encode": [["x", "h264", 1, "AV_HWDEVICE_TYPE_DRM"]]})", ""},
      {R"({"ram_encode": [["x", "VP8", 2147483648, "AV_HWDEVICE_TYPE_DRM"]]})", ""},
      {R"({"ram_encode": [["x", "VP8", -2147483649, "AV_HWDEVICE_TYPE_DRM"]]})", ""},
      {R"({"ram_encode": [["x", "VP8", 1.0, "AV_HWDEVICE_TYPE_DRM"]]})", ""},
      {R"({"ram_encode": [["x", {"VP8": 1}, 1, "AV_HWDEVICE_TYPE_DRM"]]})", ""},
      {R"({"ram_encode": [["x", {"VP8": null, "VP9": null}, 1, "AV_HWDEVICE_TYPE_DRM"]]})", ""},
      {R"({"ram_encode": [[7, "VP8", 1, "AV_HWDEVICE_TYPE_DRM"]]})", ""},
      {R"({"ram_encode": [["x", "VP8", 1, "AV_HWDEVICE_TYPE_METAL"]]})", ""},
      {R"({"ram_encode": {}})", ""},
  };
  // The entry the cases vary is itself accepted.
  ASSERT_TRUE(read_hwcodec_config("{\"ram_decode\": [[" + entry + "]]}"));
  for (const Refused& refused : cases) {
    auto read = read_hwcodec_config(refused.text);
    ASSERT_FALSE(read) << refused.text;
    // The message is compared only where the case gives one; the other cases still have to be
    // refused.
    if (*refused.error != '\0') {
      EXPECT_EQ(read.error().message, refused.error) << refused.text;
    }
  }
}

TEST(HwcodecJsonRead, SignatureAndPriorityLimitsAreAccepted) {
  // The accepted side of the range checks: one step beyond these values, in the refused texts
  // above, is an error.
  auto read = read_hwcodec_config(
      R"({"signature": 18446744073709551615, "ram_encode": [["x", "VP9", -2147483648,)"
      R"( "AV_HWDEVICE_TYPE_CUDA"], ["y", "VP9", 2147483647, "AV_HWDEVICE_TYPE_CUDA"]]})");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->signature, 18446744073709551615u);
  EXPECT_EQ(read->ram_encode[0].priority, -2147483647 - 1);
  EXPECT_EQ(read->ram_encode[1].priority, 2147483647);
}

}  // namespace
}  // namespace grablo::common::hwcodec
