/*
 * Turns one whole text into a Data message. A JsonReader walks the text, a TextSource wraps it,
 * read_envelope finds the variant index and calls back for its content, and the end of the text is
 * then checked. Both entry points share this path and differ only in whether the recorded failure
 * is handed back.
 */
#include "ipc/read_data.h"

#include "ipc/json_reader.h"
#include "ipc/read_content.h"
#include "ipc/read_envelope.h"
#include "ipc/read_source.h"

namespace libkestrio::ipc {
namespace {

constexpr EnumerationNames kDataEnum{kDataVariantNames, "adjacently tagged enum Data", true};

// The envelope on the text; a content before its tag is kept and converted once the tag is read.
bool read_message(JsonReader& reader, Data& out) {
  TextSource source(reader);
  // Generic over the source: read_envelope passes a KeptSource when "c" came before "t".
  const auto content = [&out](auto& src, std::size_t index) {
    return read_data_content(src, index, out);
  };
  const auto absent = [&out](std::size_t index) { return complete_without_content(index, out); };
  if (!read_envelope(source, kDataEnum, content, absent)) return false;
  // Only whitespace may follow the message.
  reader.skip_whitespace();
  return reader.at_end() || reader.fail(ReadFailureKind::TrailingCharacters, "trailing characters");
}

}  // namespace

std::variant<Data, ReadFailure> read_data_detailed(std::string_view text) {
  JsonReader reader(text);
  Data message;
  if (!read_message(reader, message)) return reader.failure();
  return message;
}

std::optional<Data> read_data(std::string_view text) {
  JsonReader reader(text);
  Data message;
  if (!read_message(reader, message)) return std::nullopt;
  return message;
}

}  // namespace libkestrio::ipc
