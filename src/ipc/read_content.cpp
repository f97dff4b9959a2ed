#include "ipc/read_content.h"

#include <optional>
#include <type_traits>
#include <utility>

#include "ipc/fs/read_fs.h"
#include "ipc/read_config.h"
#include "ipc/read_input.h"
#include "ipc/read_services.h"
#include "ipc/read_values.h"
#include "ipc/read_whiteboard.h"

namespace libkestrio::ipc {
namespace {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
concept HasValue = requires(T t) { t.value; };

// Field tables of the record contents, in declaration order.
template <class T>
struct RecordLayout;
template <>
struct RecordLayout<data::Login> {
  using L = data::Login;
  static constexpr auto fields = std::tuple{
      Field{"id", &L::id},
      Field{"is_file_transfer", &L::is_file_transfer},
      Field{"is_view_camera", &L::is_view_camera},
      Field{"is_terminal", &L::is_terminal},
      Field{"peer_id", &L::peer_id},
      Field{"name", &L::name},
      Field{"avatar", &L::avatar},
      Field{"authorized", &L::authorized},
      Field{"port_forward", &L::port_forward},
      Field{"keyboard", &L::keyboard},
      Field{"clipboard", &L::clipboard},
      Field{"audio", &L::audio},
      Field{"file", &L::file},
      Field{"file_transfer_enabled", &L::file_transfer_enabled},
      Field{"restart", &L::restart},
      Field{"recording", &L::recording},
      Field{"block_input", &L::block_input},
      Field{"privacy_mode", &L::privacy_mode},
      Field{"from_switch", &L::from_switch}};
};
template <>
struct RecordLayout<data::ChatMessage> {
  static constexpr auto fields = std::tuple{Field{"text", &data::ChatMessage::text}};
};
template <>
struct RecordLayout<data::SwitchPermission> {
  static constexpr auto fields = std::tuple{Field{"name", &data::SwitchPermission::name},
                                            Field{"enabled", &data::SwitchPermission::enabled}};
};
template <>
struct RecordLayout<data::ReadJobInitResult> {
  using R = data::ReadJobInitResult;
  static constexpr auto fields =
      std::tuple{Field{"id", &R::id}, Field{"file_num", &R::file_num},
                 Field{"include_hidden", &R::include_hidden}, Field{"conn_id", &R::conn_id},
                 Field{"result", &R::result}};
};
// The block's bytes never travel in JSON; a "data" key is skipped like any unknown key.
template <>
struct RecordLayout<data::FileBlockFromCM> {
  using R = data::FileBlockFromCM;
  static constexpr auto fields =
      std::tuple{Field{"id", &R::id}, Field{"file_num", &R::file_num},
                 Field{"compressed", &R::compressed}, Field{"conn_id", &R::conn_id}};
};
template <>
struct RecordLayout<data::FileReadDone> {
  using R = data::FileReadDone;
  static constexpr auto fields = std::tuple{Field{"id", &R::id}, Field{"file_num", &R::file_num},
                                            Field{"conn_id", &R::conn_id}};
};
template <>
struct RecordLayout<data::FileReadError> {
  using R = data::FileReadError;
  static constexpr auto fields = std::tuple{Field{"id", &R::id}, Field{"file_num", &R::file_num},
                                            Field{"err", &R::err}, Field{"conn_id", &R::conn_id}};
};
template <>
struct RecordLayout<data::FileDigestFromCM> {
  using R = data::FileDigestFromCM;
  static constexpr auto fields =
      std::tuple{Field{"id", &R::id},           Field{"file_num", &R::file_num},
                 Field{"last_modified", &R::last_modified}, Field{"file_size", &R::file_size},
                 Field{"is_resume", &R::is_resume}, Field{"conn_id", &R::conn_id}};
};
template <>
struct RecordLayout<data::AllFilesResult> {
  using R = data::AllFilesResult;
  static constexpr auto fields = std::tuple{Field{"id", &R::id}, Field{"conn_id", &R::conn_id},
                                            Field{"path", &R::path}, Field{"result", &R::result}};
};

template <class T>
concept IsRecord = requires { RecordLayout<T>::fields; };

// A content held in `value`, read by the kind of its type.
template <class S, class T>
bool read_value(S& s, T& v) {
  if constexpr (std::is_same_v<T, std::optional<Socks5Server>>) {
    return read_socks5_server(s, v);
  } else if constexpr (std::is_same_v<T, std::optional<std::pair<Config, Config2>>>) {
    return read_config_pair(s, v);
  } else if constexpr (IsOptional<T>::value) {
    return read_optional(s, v, [&](auto& inner) { return read_value(s, inner); });
  } else if constexpr (IsPair<T>::value) {
    return read_tuple(
        s, "a tuple of size 2", [&] { return read_value(s, v.first); },
        [&] { return read_value(s, v.second); });
  } else if constexpr (std::is_same_v<T, std::vector<Bytes>>) {
    v.clear();
    return read_elements(s, "a sequence", [&] { return read_byte_string(s, v.emplace_back()); });
  } else if constexpr (std::is_same_v<T, TextMap>) {
    return read_options_map(s, v);
  } else if constexpr (std::is_same_v<T, fs::FS>) {
    return read_fs(s, v);
  } else if constexpr (std::is_same_v<T, DataKeyboard>) {
    return read_data_keyboard(s, v);
  } else if constexpr (std::is_same_v<T, DataKeyboardResponse>) {
    return read_data_keyboard_response(s, v);
  } else if constexpr (std::is_same_v<T, DataMouse>) {
    return read_data_mouse(s, v);
  } else if constexpr (std::is_same_v<T, DataControl>) {
    return read_data_control(s, v);
  } else if constexpr (std::is_same_v<T, DataPortableService>) {
    return read_data_portable_service(s, v);
  } else {
    return read_field_value(s, v);
  }
}

template <class S>
bool read_variant_content(S& s, data::Config& v) {
  return read_tuple(
      s, "tuple variant Data::Config", [&] { return read_text(s, v.name); },
      [&] { return read_value(s, v.value); });
}

template <class S>
bool read_variant_content(S& s, data::PrivacyModeState& v) {
  return read_tuple(
      s, "tuple variant Data::PrivacyModeState", [&] { return read_integer(s, v.conn_id); },
      [&] { return read_privacy_mode_state(s, v.state); },
      [&] { return read_text(s, v.impl_key); });
}

template <class S>
bool read_variant_content(S& s, data::SwitchSidesUuid& v) {
  return read_tuple(
      s, "tuple variant Data::SwitchSidesUuid with 3 elements",
      [&] { return read_text(s, v.uuid); }, [&] { return read_text(s, v.text); },
      [&] { return read_value(s, v.flag); });
}

template <class S>
bool read_variant_content(S& s, data::Whiteboard& v) {
  return read_tuple(
      s, "tuple variant Data::Whiteboard", [&] { return read_text(s, v.text); },
      [&] { return read_custom_event(s, v.event); });
}

// The tuple contents above have readers of their own.
template <class T>
concept HasOwnReader = requires(TextSource& s, T& v) { read_variant_content(s, v); };

// A variant may stand without "c" when it has no content or its content is optional.
template <class T>
constexpr bool may_omit_content() {
  if constexpr (std::is_empty_v<T>) return true;
  else if constexpr (HasValue<T> && !HasOwnReader<T>) return IsOptional<decltype(T::value)>::value;
  else return false;
}

template <std::size_t I, class S>
bool read_alternative(S& s, Data& out) {
  using T = std::variant_alternative_t<I, Data>;
  auto& value = out.emplace<I>();
  if constexpr (std::is_empty_v<T>) {
    static const std::string expected = "unit variant Data::" + std::string(kDataVariantNames[I]);
    return read_unit(s, expected);
  } else if constexpr (IsRecord<T>) {
    static const std::string expected = "struct variant Data::" + std::string(kDataVariantNames[I]);
    return read_record(s, value, expected, RecordLayout<T>::fields);
  } else if constexpr (HasOwnReader<T>) {
    return read_variant_content(s, value);
  } else {
    return read_value(s, value.value);
  }
}

template <std::size_t I>
bool complete_alternative(Data& out) {
  if constexpr (may_omit_content<std::variant_alternative_t<I, Data>>()) {
    out.emplace<I>();
    return true;
  } else {
    return false;
  }
}

template <class S, std::size_t... I>
bool read_by_index(S& s, std::size_t index, Data& out, std::index_sequence<I...>) {
  using Reader = bool (*)(S&, Data&);
  static constexpr Reader kReaders[] = {&read_alternative<I, S>...};
  return kReaders[index](s, out);
}

template <std::size_t... I>
bool complete_by_index(std::size_t index, Data& out, std::index_sequence<I...>) {
  using Completer = bool (*)(Data&);
  static constexpr Completer kCompleters[] = {&complete_alternative<I>...};
  return kCompleters[index](out);
}

template <std::size_t... I>
constexpr std::size_t count_omittable(std::index_sequence<I...>) {
  return (std::size_t{may_omit_content<std::variant_alternative_t<I, Data>>()} + ...);
}
constexpr auto kDataIndices = std::make_index_sequence<std::variant_size_v<Data>>{};
// 12 unit variants and 13 optional contents.
static_assert(count_omittable(kDataIndices) == 25);

}  // namespace

template <class S>
bool read_data_content(S& s, std::size_t index, Data& out) {
  return read_by_index(s, index, out, kDataIndices);
}

bool complete_without_content(std::size_t index, Data& out) {
  return complete_by_index(index, out, kDataIndices);
}

bool read_content_after_tag(std::size_t index, JsonReader& reader, Data& out) {
  if (index >= kDataVariantNames.size()) {
    return reader.fail(ReadFailureKind::InvalidValue, "variant index 0 <= i < 59");
  }
  TextSource source(reader);
  return read_data_content(source, index, out);
}

template bool read_data_content(TextSource&, std::size_t, Data&);
template bool read_data_content(KeptSource&, std::size_t, Data&);

}  // namespace libkestrio::ipc
