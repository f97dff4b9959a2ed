/*
 * Writes an FS value as its variant name plus its content. write_fs takes the name by index, then
 * the visitor sends each record to the write_fields overload for its type, which adds the fields
 * to an object that write_fs opens and closes. SendConfirm bypasses those overloads and goes out
 * as bytes. The order of the calls in an overload is the order of the fields in the JSON, and an
 * alternative without an overload or a handler of its own does not compile.
 */
#include "ipc/write_fs.h"

#include "ipc/write_json.h"

namespace libkestrio::ipc {
namespace {

using namespace fs;

// Each file is a two-element array, not an object: a.txt with 12 gives [["a.txt",12]]. The name
// has to stay first.
void write_file_list(std::string& out, const FileList& files) {
  write_list(out, files, [](std::string& text, const std::pair<std::string, std::uint64_t>& file) {
    JsonArrayWriter array(text);
    write_text(array.element(), file.first);
    write_integer(array.element(), file.second);
    end_json_array(array);
  });
}

// The record content of every variant but SendConfirm, fields in their written order.
void write_fields(JsonObjectWriter& c, const ReadEmptyDirs& v) {
  write_text_entry(c, "dir", v.dir);
  write_bool_entry(c, "include_hidden", v.include_hidden);
}
// Has the same fields as ReadEmptyDirs, so only the variant name in "t" tells the two apart.
void write_fields(JsonObjectWriter& c, const ReadDir& v) {
  write_text_entry(c, "dir", v.dir);
  write_bool_entry(c, "include_hidden", v.include_hidden);
}
void write_fields(JsonObjectWriter& c, const RemoveDir& v) {
  write_text_entry(c, "path", v.path);
  write_int32_entry(c, "id", v.id);
  write_bool_entry(c, "recursive", v.recursive);
}
void write_fields(JsonObjectWriter& c, const RemoveFile& v) {
  write_text_entry(c, "path", v.path);
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
}
void write_fields(JsonObjectWriter& c, const CreateDir& v) {
  write_text_entry(c, "path", v.path);
  write_int32_entry(c, "id", v.id);
}
void write_fields(JsonObjectWriter& c, const NewWrite& v) {
  write_text_entry(c, "path", v.path);
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
  // The list is nested under its key by passing the string that entry returns, which already ends
  // with the key and colon.
  write_file_list(c.entry("files"), v.files);
  write_bool_entry(c, "overwrite_detection", v.overwrite_detection);
  write_uint64_entry(c, "total_size", v.total_size);
  write_int32_entry(c, "conn_id", v.conn_id);
}
// A single field still goes into an object, so id 7 gives {"id":7} and not a bare number.
void write_fields(JsonObjectWriter& c, const CancelWrite& v) { write_int32_entry(c, "id", v.id); }
void write_fields(JsonObjectWriter& c, const WriteBlock& v) {
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
  // The block is written as a byte array whether or not it is compressed; the flag after it only
  // reports its state, and nothing is compressed here.
  write_bytes_entry(c, "data", v.data);
  write_bool_entry(c, "compressed", v.compressed);
}
void write_fields(JsonObjectWriter& c, const WriteDone& v) {
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
}
void write_fields(JsonObjectWriter& c, const WriteError& v) {
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
  write_text_entry(c, "err", v.err);
}
void write_fields(JsonObjectWriter& c, const WriteOffset& v) {
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
  write_uint32_entry(c, "offset_blk", v.offset_blk);
}
void write_fields(JsonObjectWriter& c, const CheckDigest& v) {
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
  // Both values use the 64-bit writer, since a file size can pass the 4294967295 limit of a
  // uint32.
  write_uint64_entry(c, "file_size", v.file_size);
  write_uint64_entry(c, "last_modified", v.last_modified);
  write_bool_entry(c, "is_upload", v.is_upload);
  write_bool_entry(c, "is_resume", v.is_resume);
}
void write_fields(JsonObjectWriter& c, const Rename& v) {
  write_int32_entry(c, "id", v.id);
  write_text_entry(c, "path", v.path);
  write_text_entry(c, "new_name", v.new_name);
}
void write_fields(JsonObjectWriter& c, const ReadFile& v) {
  write_text_entry(c, "path", v.path);
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
  write_bool_entry(c, "include_hidden", v.include_hidden);
  write_int32_entry(c, "conn_id", v.conn_id);
  write_bool_entry(c, "overwrite_detection", v.overwrite_detection);
}
void write_fields(JsonObjectWriter& c, const CancelRead& v) {
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "conn_id", v.conn_id);
}
// Unlike SendConfirm, this one is an ordinary record with named fields.
void write_fields(JsonObjectWriter& c, const SendConfirmForRead& v) {
  write_int32_entry(c, "id", v.id);
  write_int32_entry(c, "file_num", v.file_num);
  write_bool_entry(c, "skip", v.skip);
  write_uint32_entry(c, "offset_blk", v.offset_blk);
  write_int32_entry(c, "conn_id", v.conn_id);
}
void write_fields(JsonObjectWriter& c, const ReadAllFiles& v) {
  write_text_entry(c, "path", v.path);
  write_int32_entry(c, "id", v.id);
  write_bool_entry(c, "include_hidden", v.include_hidden);
  write_int32_entry(c, "conn_id", v.conn_id);
}

}  // namespace

void write_fs(std::string& out, const fs::FS& value) {
  // The name is looked up by the alternative's index, so the table must keep the order of the
  // variant's alternatives; a mismatch would label content with another variant's name.
  TaggedValueWriter tagged(out, kFsVariantNames[value.index()]);
  // The SendConfirm lambda is an exact non-template match and so wins over the generic one, which
  // would find no write_fields for it.
  std::visit(Overloaded{
                 [&](const SendConfirm& confirm) { write_bytes(tagged.content(), confirm.bytes); },
                 [&](const auto& record) {
                   JsonObjectWriter content(tagged.content());
                   write_fields(content, record);
                   end_json_object(content);
                 },
             },
             value);
}

}  // namespace libkestrio::ipc
