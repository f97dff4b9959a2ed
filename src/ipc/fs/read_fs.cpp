/*
 * Reads an FS value from JSON text or from a kept source, either with its envelope or from the
 * point after the tag. Both ways meet in read_fs_variant_content, which turns the run-time index
 * into a compile-time alternative through a table of function pointers. The chosen reader emplaces
 * that alternative in the output and fills it from its FsLayout table, or as a bare byte array for
 * SendConfirm. Success is reported as a bool, and after a failure the output may already hold the
 * new, partly filled alternative.
 */
#include "ipc/fs/read_fs.h"

#include "ipc/read_envelope.h"
#include "ipc/read_values.h"

namespace libkestrio::ipc {
namespace {

using namespace fs;

// Uses the same name array as the per-variant descriptions below, so both follow the order of the
// FS alternatives.
constexpr EnumerationNames kFsEnum{kFsVariantNames, "adjacently tagged enum FS"};

// Field tables in declaration order, one per record variant.
template <class T>
struct FsLayout;
// The primary template has no definition, so a record variant added to FS without a table here
// fails to compile. SendConfirm needs none because its content is not a record.
template <>
struct FsLayout<ReadEmptyDirs> {
  static constexpr auto fields = std::tuple{Field{"dir", &ReadEmptyDirs::dir},
                                            Field{"include_hidden", &ReadEmptyDirs::include_hidden}};
};
template <>
struct FsLayout<ReadDir> {
  static constexpr auto fields =
      std::tuple{Field{"dir", &ReadDir::dir}, Field{"include_hidden", &ReadDir::include_hidden}};
};
template <>
struct FsLayout<RemoveDir> {
  static constexpr auto fields = std::tuple{Field{"path", &RemoveDir::path},
                                            Field{"id", &RemoveDir::id},
                                            Field{"recursive", &RemoveDir::recursive}};
};
template <>
struct FsLayout<RemoveFile> {
  static constexpr auto fields = std::tuple{Field{"path", &RemoveFile::path},
                                            Field{"id", &RemoveFile::id},
                                            Field{"file_num", &RemoveFile::file_num}};
};
template <>
struct FsLayout<CreateDir> {
  static constexpr auto fields =
      std::tuple{Field{"path", &CreateDir::path}, Field{"id", &CreateDir::id}};
};
template <>
struct FsLayout<NewWrite> {
  static constexpr auto fields = std::tuple{
      Field{"path", &NewWrite::path},
      Field{"id", &NewWrite::id},
      Field{"file_num", &NewWrite::file_num},
      Field{"files", &NewWrite::files},
      Field{"overwrite_detection", &NewWrite::overwrite_detection},
      Field{"total_size", &NewWrite::total_size},
      Field{"conn_id", &NewWrite::conn_id}};
};
template <>
struct FsLayout<CancelWrite> {
  static constexpr auto fields = std::tuple{Field{"id", &CancelWrite::id}};
};
template <>
struct FsLayout<WriteBlock> {
  // The data member is the only one in these tables that goes through ByteStringField rather than
  // Field. SendConfirm's bytes take yet another path, read_byte_array, so the two must not be
  // treated alike.
  static constexpr auto fields = std::tuple{
      Field{"id", &WriteBlock::id}, Field{"file_num", &WriteBlock::file_num},
      ByteStringField<WriteBlock>{"data", &WriteBlock::data},
      Field{"compressed", &WriteBlock::compressed}};
};
template <>
struct FsLayout<WriteDone> {
  static constexpr auto fields =
      std::tuple{Field{"id", &WriteDone::id}, Field{"file_num", &WriteDone::file_num}};
};
template <>
struct FsLayout<WriteError> {
  static constexpr auto fields = std::tuple{Field{"id", &WriteError::id},
                                            Field{"file_num", &WriteError::file_num},
                                            Field{"err", &WriteError::err}};
};
template <>
struct FsLayout<WriteOffset> {
  static constexpr auto fields = std::tuple{Field{"id", &WriteOffset::id},
                                            Field{"file_num", &WriteOffset::file_num},
                                            Field{"offset_blk", &WriteOffset::offset_blk}};
};
template <>
struct FsLayout<CheckDigest> {
  static constexpr auto fields = std::tuple{
      Field{"id", &CheckDigest::id},
      Field{"file_num", &CheckDigest::file_num},
      Field{"file_size", &CheckDigest::file_size},
      Field{"last_modified", &CheckDigest::last_modified},
      Field{"is_upload", &CheckDigest::is_upload},
      Field{"is_resume", &CheckDigest::is_resume}};
};
template <>
struct FsLayout<Rename> {
  static constexpr auto fields = std::tuple{Field{"id", &Rename::id}, Field{"path", &Rename::path},
                                            Field{"new_name", &Rename::new_name}};
};
template <>
struct FsLayout<ReadFile> {
  static constexpr auto fields = std::tuple{
      Field{"path", &ReadFile::path},
      Field{"id", &ReadFile::id},
      Field{"file_num", &ReadFile::file_num},
      Field{"include_hidden", &ReadFile::include_hidden},
      Field{"conn_id", &ReadFile::conn_id},
      Field{"overwrite_detection", &ReadFile::overwrite_detection}};
};
template <>
struct FsLayout<CancelRead> {
  static constexpr auto fields =
      std::tuple{Field{"id", &CancelRead::id}, Field{"conn_id", &CancelRead::conn_id}};
};
template <>
struct FsLayout<SendConfirmForRead> {
  static constexpr auto fields = std::tuple{
      Field{"id", &SendConfirmForRead::id},
      Field{"file_num", &SendConfirmForRead::file_num},
      Field{"skip", &SendConfirmForRead::skip},
      Field{"offset_blk", &SendConfirmForRead::offset_blk},
      Field{"conn_id", &SendConfirmForRead::conn_id}};
};
template <>
struct FsLayout<ReadAllFiles> {
  static constexpr auto fields = std::tuple{
      Field{"path", &ReadAllFiles::path}, Field{"id", &ReadAllFiles::id},
      Field{"include_hidden", &ReadAllFiles::include_hidden},
      Field{"conn_id", &ReadAllFiles::conn_id}};
};

template <std::size_t I, class S>
bool read_fs_alternative(S& s, FS& out) {
  using T = std::variant_alternative_t<I, FS>;
  // Replaces whatever the output held with a default-constructed T before anything is read; the
  // old value is gone even if the read then fails.
  auto& value = out.emplace<I>();
  // The discarded branch is never instantiated for SendConfirm, which is why FsLayout<SendConfirm>
  // may be missing.
  if constexpr (std::is_same_v<T, SendConfirm>) {
    return read_byte_array(s, value.bytes);
  } else {
    // Built once for each alternative and source type, then reused; for index 5 it is "struct
    // variant FS::NewWrite".
    static const std::string expected = "struct variant FS::" + std::string(kFsVariantNames[I]);
    return read_record(s, value, expected, FsLayout<T>::fields);
  }
}

template <class S, std::size_t... I>
bool read_fs_by_index(S& s, std::size_t index, FS& out, std::index_sequence<I...>) {
  using Reader = bool (*)(S&, FS&);
  // One reader for each alternative, in variant order, so that a run-time index can select a
  // function whose type T is fixed at compile time.
  static constexpr Reader kReaders[] = {&read_fs_alternative<I, S>...};
  // The index must be below the number of alternatives; it is not checked here. The text entry
  // point below tests it before coming this way.
  return kReaders[index](s, out);
}

}  // namespace

template <class S>
bool read_fs_variant_content(S& s, std::size_t index, FS& out) {
  // The sequence is sized from FS itself, so the reader table grows with the variant.
  return read_fs_by_index(s, index, out, std::make_index_sequence<std::variant_size_v<FS>>{});
}

template <class S>
bool read_fs(S& s, FS& out) {
  // The source parameter is generic, so the content may come from a source type other than S.
  // Capturing the output by reference is fine because the lambda is used only during this call.
  const auto content = [&out](auto& src, std::size_t index) {
    return read_fs_variant_content(src, index, out);
  };
  // Every FS variant carries a content.
  return read_envelope(s, kFsEnum, content, [](std::size_t) { return false; });
}

bool read_fs_content_after_tag(std::size_t index, JsonReader& reader, FS& out) {
  // The index comes from the caller instead of a name lookup, so it is tested before it reaches
  // the table: 17 passes, 18 fails with InvalidValue and leaves the output untouched. The bound in
  // the message is written out by hand and has to be changed along with FS.
  if (index >= kFsVariantNames.size()) {
    return reader.fail(ReadFailureKind::InvalidValue, "variant index 0 <= i < 18");
  }
  TextSource source(reader);
  return read_fs_variant_content(source, index, out);
}

// The template bodies live in this source file, so other files can link only against the
// instantiations listed here; a further source type needs its own pair of lines.
template bool read_fs(TextSource&, FS&);
template bool read_fs(KeptSource&, FS&);
template bool read_fs_variant_content(TextSource&, std::size_t, FS&);
template bool read_fs_variant_content(KeptSource&, std::size_t, FS&);

}  // namespace libkestrio::ipc
