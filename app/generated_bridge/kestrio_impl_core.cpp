/*
 * Ties a core bridge to one window's mailbox and turns the core's reply values into C++ types. The
 * constructor hands the core the function it posts replies with and marks the mailbox as taken;
 * the destructor takes the mark away. The decoders are strict: a value of the wrong kind or range
 * throws ResultTypeError. Optional and list decoders build on the single-value ones, so the same
 * checks hold inside them.
 */
#include "generated_bridge/kestrio_impl_core.h"

#include <QVariant>
#include <cstring>
#include <limits>

namespace bridge {

namespace {

constexpr const char* kBridgeProperty = "kestrioBridgeBuilt";

// An integer may arrive in either width, so both are accepted and widened to 64 bits; narrower
// decoders check the range themselves.
int64_t integerOf(const engine::PortValue& value, const char* expected) {
  if (const auto* small = value.get<int32_t>()) return *small;
  if (const auto* large = value.get<int64_t>()) return *large;
  throw ResultTypeError(expected, value);
}

// Only null becomes an absent value; a value of the wrong type still throws in the decoder.
template <typename T>
std::optional<T> absentOr(const engine::PortValue& value, T (*decode)(const engine::PortValue&)) {
  if (value.isNull()) return std::nullopt;
  return decode(value);
}

const engine::PortArray& arrayOf(const engine::PortValue& value, const char* expected) {
  const auto* array = value.get<engine::PortArray>();
  if (!array) throw ResultTypeError(expected, value);
  return *array;
}

std::vector<int32_t> int32Elements(int32_t type, const uint8_t* data, size_t size, const engine::PortValue& value) {
  if (type != kNativeInt32Elements) throw ResultTypeError("a list of 32-bit integers", value);
  // The size is in bytes: 12 bytes give 3 elements, and a remainder under 4 bytes is dropped.
  std::vector<int32_t> elements(size / sizeof(int32_t));
  // Copying bytes needs no alignment of the source. An empty list skips the copy, as its data
  // pointer may be null.
  if (!elements.empty()) std::memcpy(elements.data(), data, elements.size() * sizeof(int32_t));
  return elements;
}

// The list comes in one of three shapes: typed bytes, external memory or a plain array. The first
// two are copied as a block, the third goes element by element through the 32-bit range check.
std::vector<int32_t> int32List(const engine::PortValue& value) {
  if (const auto* typed = value.get<engine::PortTypedData>()) {
    return int32Elements(typed->type, typed->bytes.data(), typed->bytes.size(), value);
  }
  if (const auto* external = value.get<std::shared_ptr<engine::PortExternalData>>()) {
    return int32Elements((*external)->type(), (*external)->data(), (*external)->byteSize(), value);
  }
  std::vector<int32_t> elements;
  for (const engine::PortValue& element : arrayOf(value, "a list of 32-bit integers")) {
    elements.push_back(KestrioImplCore::_wire2api_i32(element));
  }
  return elements;
}

}  // namespace

KestrioImplCore::KestrioImplCore(void* libraryHandle, engine::PortMailbox& mailbox)
    : KestrioImplCore(symbolLookupIn(libraryHandle), mailbox) {}

KestrioImplCore::KestrioImplCore(SymbolLookup lookup, engine::PortMailbox& mailbox)
    : mailbox_(mailbox), platform_(KestrioWire(std::move(lookup))) {
  // Checked before anything is stored or marked. A constructor that throws runs no destructor
  // here, so the mark of the existing bridge stays.
  if (mailbox_.property(kBridgeProperty).toBool()) {
    throw std::logic_error("this window already has a core bridge");
  }
  wire().store_vm_post_cobject()(&native_port_post);
  mailbox_.setProperty(kBridgeProperty, true);
}

// An invalid QVariant removes the property, so the window can get a new bridge. The mailbox must
// outlive this object.
KestrioImplCore::~KestrioImplCore() { mailbox_.setProperty(kBridgeProperty, QVariant()); }

void KestrioImplCore::_wire2api_unit(const engine::PortValue&) {}

std::string KestrioImplCore::_wire2api_String(const engine::PortValue& value) {
  const auto* text = value.get<std::string>();
  if (!text) throw ResultTypeError("a text", value);
  return *text;
}

std::optional<std::string> KestrioImplCore::_wire2api_opt_String(const engine::PortValue& value) {
  return absentOr(value, &_wire2api_String);
}

bool KestrioImplCore::_wire2api_bool(const engine::PortValue& value) {
  const auto* flag = value.get<bool>();
  if (!flag) throw ResultTypeError("a bool", value);
  return *flag;
}

std::optional<bool> KestrioImplCore::_wire2api_opt_box_autoadd_bool(const engine::PortValue& value) {
  return absentOr(value, &_wire2api_bool);
}

int32_t KestrioImplCore::_wire2api_i32(const engine::PortValue& value) {
  const int64_t number = integerOf(value, "a 32-bit integer");
  // The test is on the 64-bit number, so 2147483648 is refused instead of wrapping to a negative
  // one.
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
    throw ResultTypeError("a 32-bit integer", value);
  }
  return static_cast<int32_t>(number);
}

std::optional<int32_t> KestrioImplCore::_wire2api_opt_box_autoadd_i32(const engine::PortValue& value) {
  return absentOr(value, &_wire2api_i32);
}

int64_t KestrioImplCore::_wire2api_i64(const engine::PortValue& value) { return integerOf(value, "an integer"); }

size_t KestrioImplCore::_wire2api_usize(const engine::PortValue& value) {
  const int64_t number = integerOf(value, "an unsigned integer");
  // Refused before the cast, which would turn -1 into a huge size.
  if (number < 0) throw ResultTypeError("an unsigned integer", value);
  return static_cast<size_t>(number);
}

double KestrioImplCore::_wire2api_f64(const engine::PortValue& value) {
  if (const auto* number = value.get<double>()) return *number;
  throw ResultTypeError("a double", value);
}

std::vector<std::string> KestrioImplCore::_wire2api_StringList(const engine::PortValue& value) {
  std::vector<std::string> texts;
  for (const engine::PortValue& element : arrayOf(value, "a list of texts")) {
    texts.push_back(_wire2api_String(element));
  }
  return texts;
}

std::optional<std::vector<int32_t>> KestrioImplCore::_wire2api_opt_int_32_list(const engine::PortValue& value) {
  return absentOr(value, &int32List);
}

// The array holds a tag and then that kind's fields: [2, 1, true] becomes a texture notice for
// display 1 with the GPU flag set. Parts beyond the needed fields are ignored.
EventToUI KestrioImplCore::_wire2api_event_to_ui(const engine::PortValue& value) {
  const engine::PortArray& parts = arrayOf(value, "an EventToUI array");
  if (parts.empty()) throw ResultTypeError("an EventToUI array", value);
  const int64_t tag = integerOf(parts[0], "an EventToUI tag");
  // Checks the length at each access, because the number of fields depends on the tag.
  const auto field = [&](size_t index) -> const engine::PortValue& {
    if (index >= parts.size()) throw ResultTypeError("an EventToUI array", value);
    return parts[index];
  };
  switch (tag) {
    case 0:
      return EventToUI::event(_wire2api_String(field(1)));
    case 1:
      return EventToUI::rgba(_wire2api_i64(field(1)));
    case 2:
      return EventToUI::texture(_wire2api_i64(field(1)), _wire2api_bool(field(2)));
    default:
      // Reached by a tag other than 0, 1 or 2; a new kind of event needs its own case above.
      throw std::runtime_error("unreachable");
  }
}

}  // namespace bridge
