// The FS sub-message: the envelope one level down, the eighteen records and their field kinds.
#include <gtest/gtest.h>

#include <string>

#include "ipc/fs/read_fs.h"
#include "ipc/json_reader.h"
#include "reader_test_support.h"

namespace libkestrio::ipc::testing {
namespace {

using K = ReadFailureKind;

// Checks the FS sub-message by wrapping each nested text in an outer message twice, once with the
// outer tag first and once with the content first. The first order reads the content straight from
// the text, the second keeps it until the tag is known, and both must give equal values or the
// same failure kind. Where the two paths differ on purpose, the tests call tag_first or
// content_first directly. The last test goes below the envelope and drives
// read_fs_content_after_tag on a JsonReader.
std::optional<fs::FS> read_fs_message(std::string_view fs_json) {
  auto after = read_as<data::FS>(tag_first("FS", fs_json));
  auto before = read_as<data::FS>(content_first("FS", fs_json));
  // One refused order is enough to give nullopt, which then compares unequal to the FS value that
  // the caller expects.
  if (!after || !before) return std::nullopt;
  EXPECT_EQ(*after, *before) << fs_json;
  return after->value;
}

// Requires one failure kind from both key orders; "(kept)" in the output marks the order in which
// the content came first.
void expect_refused(std::string_view fs_json, K kind) {
  EXPECT_EQ(read_failure_kind(tag_first("FS", fs_json)), kind) << fs_json;
  EXPECT_EQ(read_failure_kind(content_first("FS", fs_json)), kind) << fs_json << " (kept)";
}

TEST(FsMessages, EnvelopeForms) {
  EXPECT_EQ(read_fs_message(R"({"t":"CancelWrite","c":{"id":7}})"),
            fs::FS{fs::CancelWrite{7}});
  // Unknown fields of a record are skipped whole, however they are nested, and do not disturb the
  // known ones.
  EXPECT_EQ(read_fs_message(R"({"t":"CancelWrite","c":{"id":7,"note":{"a":[1,{"x":null}]}}})"),
            fs::FS{fs::CancelWrite{7}});
  // Here the inner content also precedes its own tag, so it is kept even when the outer tag came
  // first.
  EXPECT_EQ(read_fs_message(R"({"c":{"id":7,"conn_id":1},"t":"CancelRead"})"),
            fs::FS{(fs::CancelRead{7, 1})});
  EXPECT_EQ(read_fs_message(R"(["ReadDir",{"dir":"a","include_hidden":true}])"),
            fs::FS{(fs::ReadDir{"a", true})});
  EXPECT_EQ(read_fs_message(R"({"t":{"RemoveDir":null},"c":{"path":"x","id":1,"recursive":false}})"),
            fs::FS{(fs::RemoveDir{"x", 1, false})});
  EXPECT_EQ(read_fs_message(R"({"t":"ReadEmptyDirs","c":{"dir":"/tmp","include_hidden":false}})"),
            fs::FS{(fs::ReadEmptyDirs{"/tmp", false})});
  expect_refused(R"({"t":"readdir","c":{"dir":"a","include_hidden":true}})", K::UnknownVariant);
  // A nested tag of the wrong JSON type is InvalidType, and so is the empty object further down,
  // whereas the outermost envelope reports Syntax for both.
  expect_refused(R"({"t":1,"c":{"id":7}})", K::InvalidType);
  expect_refused(R"({"t":"CreateDir"})", K::MissingField);
  expect_refused(R"({"c":{"id":7}})", K::MissingField);
  expect_refused(R"({"t":"CancelWrite","c":{"id":7},"t":"CancelWrite"})", K::DuplicateField);
  expect_refused(R"({"t":"CancelWrite","c":{"id":7},"c":{"id":7}})", K::DuplicateField);
  expect_refused(R"({"t":{},"c":{"id":7}})", K::InvalidType);
  expect_refused(R"([])", K::InvalidLength);
  expect_refused(R"(["CancelWrite"])", K::InvalidLength);
  expect_refused("null", K::InvalidType);
  expect_refused(R"("CancelWrite")", K::InvalidType);
  expect_refused("5", K::InvalidType);
  // Only the presence of a failure is checked for a surplus third element, and only with the outer
  // tag first; the kind is left open.
  EXPECT_TRUE(read_failure_kind(tag_first("FS", R"(["CancelWrite",{"id":1},1])")));
}

TEST(FsMessages, RecordFields) {
  expect_refused(R"({"t":"ReadDir","c":{"dir":"a"}})", K::MissingField);
  // A null does not count as a missing field: leaving include_hidden out is MissingField, but
  // giving it as null is InvalidType.
  expect_refused(R"({"t":"ReadDir","c":{"dir":"a","include_hidden":null}})", K::InvalidType);
  expect_refused(R"({"t":"ReadDir","c":{"dir":"a","include_hidden":0}})", K::InvalidType);
  expect_refused(R"({"t":"ReadDir","c":{"dir":"/tmp","include_hidden":"true"}})", K::InvalidType);
  // Records are read from objects only, so a list of the right values in field order is still
  // refused.
  expect_refused(R"({"t":"ReadDir","c":["a",true]})", K::InvalidType);
  expect_refused(R"({"t":"ReadDir","c":null})", K::InvalidType);
  expect_refused(R"({"t":"CancelWrite","c":{}})", K::MissingField);
  expect_refused(R"({"t":"CancelWrite","c":{"id":1,"id":2}})", K::DuplicateField);
  expect_refused(R"({"t":"CancelWrite","c":[7]})", K::InvalidType);
  // The kind tells range from type: 2147483648 is an integer one above INT32_MAX and gives
  // InvalidValue, while 7.0 is refused as a non-integer with InvalidType although its value would
  // fit.
  expect_refused(R"({"t":"CancelWrite","c":{"id":2147483648}})", K::InvalidValue);
  expect_refused(R"({"t":"CancelWrite","c":{"id":7.0}})", K::InvalidType);
  expect_refused(R"({"t":"RemoveFile","c":{"path":"a","path":"a","id":1,"file_num":2}})",
                 K::DuplicateField);
  EXPECT_EQ(read_fs_message(R"({"t":"CancelWrite","c":{"id":-2147483648}})"),
            fs::FS{fs::CancelWrite{INT32_MIN}});
  EXPECT_EQ(read_fs_message(R"({"t":"WriteOffset","c":{"id":1,"file_num":2,"offset_blk":4294967295}})"),
            fs::FS{(fs::WriteOffset{1, 2, 4294967295u})});
  expect_refused(R"({"t":"WriteOffset","c":{"id":1,"file_num":2,"offset_blk":-1}})",
                 K::InvalidValue);
  // UINT64_MAX must come through exactly. Passing it through a double would round it up to 2 to
  // the power of 64, which no longer fits the field.
  auto digest = read_fs_message(
      R"({"t":"CheckDigest","c":{"id":1,"file_num":2,"file_size":18446744073709551615,"last_modified":0,"is_upload":true,"is_resume":false}})");
  EXPECT_EQ(digest, fs::FS{(fs::CheckDigest{1, 2, UINT64_MAX, 0, true, false})});
  expect_refused(R"({"t":"NewWrite","c":{"path":"p","id":1,"file_num":0,"files":[],"overwrite_detection":true,"total_size":-1,"conn_id":3}})",
                 K::InvalidValue);
}

TEST(FsMessages, MissingFieldNamesTheFirstInDeclarationOrder) {
  // The record is empty, so path, id and file_num are all missing and the expected text fixes
  // which of them is named.
  auto result = read_data_detailed(tag_first("FS", R"({"t":"RemoveFile","c":{}})"));
  ASSERT_TRUE(std::holds_alternative<ReadFailure>(result));
  EXPECT_EQ(std::get<ReadFailure>(result).description, "missing field `path`");
}

TEST(FsMessages, ByteStringsAndFileLists) {
  // Pastes raw JSON in as the data field, so a caller has to include the quotes or brackets
  // itself.
  const auto block = [](std::string_view data) {
    return R"({"t":"WriteBlock","c":{"id":1,"file_num":2,"data":)" + std::string(data) +
           R"(,"compressed":false}})";
  };
  const fs::FS abc = fs::WriteBlock{1, 2, {0x61, 0x62, 0x63}, false};
  // The data field takes a string or an array of numbers: "abc" and [97,98,99] both become the
  // bytes 0x61, 0x62, 0x63. An element of 256 is one more than a byte holds.
  EXPECT_EQ(read_fs_message(block(R"("abc")")), abc);
  EXPECT_EQ(read_fs_message(block("[97,98,99]")), abc);
  expect_refused(block("[256]"), K::InvalidValue);
  expect_refused(block("{}"), K::InvalidType);
  expect_refused(block("null"), K::InvalidType);

  const auto write = [](std::string_view files) {
    return R"({"t":"NewWrite","c":{"path":"p","id":1,"file_num":0,"files":)" + std::string(files) +
           R"(,"overwrite_detection":true,"total_size":10,"conn_id":3}})";
  };
  EXPECT_EQ(read_fs_message(write("[]")), fs::FS{(fs::NewWrite{"p", 1, 0, {}, true, 10, 3})});
  // Each file is a two-element array of name and size, matched by position; an object with those
  // names is refused further down.
  EXPECT_EQ(read_fs_message(write(R"([["a",10],["b",0]])")),
            fs::FS{(fs::NewWrite{"p", 1, 0, {{"a", 10}, {"b", 0}}, true, 10, 3})});
  expect_refused(write(R"([["a"]])"), K::InvalidLength);
  expect_refused(write(R"([[]])"), K::InvalidLength);
  expect_refused(write(R"([{"name":"a","size":1}])"), K::InvalidType);
  expect_refused(write(R"({})"), K::InvalidType);
  // These two faults are checked with the outer tag first only, where the text is still being read
  // as the surplus element or the stray comma turns up.
  EXPECT_EQ(read_failure_kind(tag_first("FS", write(R"([["a",1,2]])"))), K::TrailingCharacters);
  EXPECT_EQ(read_failure_kind(tag_first("FS", write(R"([["a",1],])"))), K::TrailingComma);

  // The content of SendConfirm is the byte array itself, with no record around it. Unlike the data
  // of WriteBlock it may not be a string, and even an empty one has to be written out as [].
  EXPECT_EQ(read_fs_message(R"({"t":"SendConfirm","c":[]})"), fs::FS{fs::SendConfirm{}});
  const fs::FS two_bytes = fs::SendConfirm{Bytes{8, 1}};
  EXPECT_EQ(read_fs_message(R"({"t":"SendConfirm","c":[8,1]})"), two_bytes);
  expect_refused(R"({"t":"SendConfirm","c":"abc"})", K::InvalidType);
  expect_refused(R"({"t":"SendConfirm"})", K::MissingField);
}

TEST(FsMessages, VariantIndexOnlyFromAKeptValue) {
  EXPECT_EQ(read_as<data::FS>(R"({"c":{"t":"CancelWrite","c":{"id":1}},"t":"FS"})")->value,
            fs::FS{fs::CancelWrite{1}});
  // A kept value may name its variant by number, 6 being CancelWrite. With eighteen variants the
  // last index is 17, so 18 is out of range, and -1 is already the wrong type. The same array read
  // directly after the tag is refused.
  EXPECT_EQ(read_as<data::FS>(R"({"c":[6,{"id":1}],"t":"FS"})")->value, fs::FS{fs::CancelWrite{1}});
  EXPECT_EQ(read_failure_kind(R"({"c":[18,{"id":1}],"t":"FS"})"), K::InvalidValue);
  EXPECT_EQ(read_failure_kind(R"({"c":[-1,{"id":1}],"t":"FS"})"), K::InvalidType);
  EXPECT_EQ(read_failure_kind(R"({"t":"FS","c":[6,{"id":1}]})"), K::InvalidType);
  EXPECT_EQ(read_failure_kind(R"({"t":"FS","c":null})"), K::InvalidType);
  // An empty object in place of the null of {name: null}, kept path only.
  const std::string tag_object = R"({"t":{"CancelWrite":{}},"c":{"id":1}})";
  EXPECT_EQ(read_failure_kind(tag_first("FS", tag_object)), K::InvalidType);
  EXPECT_EQ(read_as<data::FS>(content_first("FS", tag_object))->value, fs::FS{fs::CancelWrite{1}});
}

TEST(FsMessages, ContentAfterTagLeavesTheReaderBehindTheContent) {
  // The text goes on behind the object, as it would inside a larger message, to show where reading
  // stops.
  JsonReader reader(R"( {"id":7,"x":[1]} ,"rest")");
  fs::FS value;
  ASSERT_TRUE(read_fs_content_after_tag(6, reader, value));
  EXPECT_EQ(value, fs::FS{fs::CancelWrite{7}});
  // The space before the comma must still be unread: the function stops right behind the closing
  // brace and leaves whitespace and separators to its caller.
  EXPECT_EQ(reader.text().substr(reader.position()), R"( ,"rest")");
  JsonReader bad(R"([7])");
  EXPECT_FALSE(read_fs_content_after_tag(6, bad, value));
  // The description names the variant as well as the enum, which here can only come from the index
  // 6 passed in, as the text holds no tag.
  EXPECT_EQ(bad.failure().description, "invalid type: sequence, expected struct variant FS::CancelWrite");
}

}  // namespace
}  // namespace libkestrio::ipc::testing
