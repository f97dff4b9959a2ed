/*
 * Reads portable-service messages and privacy-mode states from JSON, over either source. Both go
 * through read_envelope, which turns the tag into an index and calls `content` when "c" is given
 * or `absent` when it is not. The two callbacks must agree on the indexes, and these must follow
 * the order of the names tables.
 */
#include "ipc/read_services.h"

#include "ipc/read_envelope.h"
#include "ipc/read_values.h"

namespace libkestrio::ipc {
namespace {

constexpr EnumerationNames kPortableEnum{kDataPortableServiceNames,
                                         "adjacently tagged enum DataPortableService"};
constexpr EnumerationNames kPrivacyEnum{kPrivacyModeStateNames,
                                        "adjacently tagged enum PrivacyModeState"};

// The elements have no names, so the order of the steps is the format: moving one changes which
// field an array element fills. Too few or too many elements fail.
template <class S>
bool read_portable_mouse(S& s, portable::Mouse& out) {
  return read_tuple(
      s, "tuple of 6 elements", [&] { return read_byte_array(s, out.event); },
      [&] { return read_integer(s, out.value); }, [&] { return read_text(s, out.text); },
      [&] { return read_integer(s, out.code); }, [&] { return read_bool(s, out.first_flag); },
      [&] { return read_bool(s, out.second_flag); });
}

template <class S>
bool read_portable_pointer(S& s, portable::Pointer& out) {
  return read_tuple(
      s, "tuple of 2 elements", [&] { return read_byte_array(s, out.event); },
      [&] { return read_integer(s, out.value); });
}

}  // namespace

template <class S>
bool read_data_portable_service(S& s, DataPortableService& out) {
  // The alternative is emplaced before its content is read, so a failure can leave `out` holding a
  // partly filled one.
  const auto content = [&out](auto& src, std::size_t index) {
    switch (index) {
      case 0: out.emplace<portable::Ping>(); return read_unit(src, "unit variant Ping");
      case 1: out.emplace<portable::Pong>(); return read_unit(src, "unit variant Pong");
      case 2: return read_text(src, out.emplace<portable::AuthToken>().token);
      case 3: return read_bool(src, out.emplace<portable::AuthResult>().ok);
      case 4:
        // null gives no count, and a number must fit the 64-bit unsigned range.
        return read_optional(src, out.emplace<portable::ConnCount>().count,
                             [&](std::uint64_t& count) { return read_integer(src, count); });
      case 5: return read_portable_mouse(src, out.emplace<portable::Mouse>());
      case 6: return read_portable_pointer(src, out.emplace<portable::Pointer>());
      case 7: return read_byte_array(src, out.emplace<portable::Key>().event);
      case 8: out.emplace<portable::RequestStart>(); return read_unit(src, "unit variant RequestStart");
      case 9: out.emplace<portable::WillClose>(); return read_unit(src, "unit variant WillClose");
      default: return read_bool(src, out.emplace<portable::CmShowElevation>().show);
    }
  };
  // Lists the variants that may come without "c". The others give false, which read_envelope
  // reports as a missing field.
  const auto absent = [&out](std::size_t index) {
    switch (index) {
      case 0: out.emplace<portable::Ping>(); return true;
      case 1: out.emplace<portable::Pong>(); return true;
      // Left as constructed, with no count, the same result as an explicit null.
      case 4: out.emplace<portable::ConnCount>(); return true;
      case 8: out.emplace<portable::RequestStart>(); return true;
      case 9: out.emplace<portable::WillClose>(); return true;
      default: return false;
    }
  };
  return read_envelope(s, kPortableEnum, content, absent);
}

template <class S>
bool read_privacy_mode_state(S& s, PrivacyModeState& out) {
  const auto content = [&out](auto& src, std::size_t index) {
    // The state is the index itself, so the enumerators must stand in the order of
    // kPrivacyModeStateNames. It is stored before the null check, so `out` changes even when that
    // check fails.
    out = static_cast<PrivacyModeState>(index);
    return read_unit(src, "unit variant PrivacyModeState");
  };
  // No state has content, so any index the lookup gave is accepted.
  const auto absent = [&out](std::size_t index) {
    out = static_cast<PrivacyModeState>(index);
    return true;
  };
  return read_envelope(s, kPrivacyEnum, content, absent);
}

// The bodies are visible only here, so callers elsewhere link against these four instantiations.
template bool read_data_portable_service(TextSource&, DataPortableService&);
template bool read_data_portable_service(KeptSource&, DataPortableService&);
template bool read_privacy_mode_state(TextSource&, PrivacyModeState&);
template bool read_privacy_mode_state(KeptSource&, PrivacyModeState&);

}  // namespace libkestrio::ipc
