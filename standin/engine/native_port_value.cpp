/*
 * Reads native messages into C++ values that outlive the message, and turns such values into text.
 * A caller first runs isReadableNativeMessage over the whole tree, then readNativeMessage, which
 * recurses through arrays the same way but follows element pointers unchecked. Scalars, text and
 * typed data are copied, while external typed data keeps its native buffer and takes on the duty
 * to release it. Both size calculations and the readability check rest on typedDataElementSize.
 */
#include "engine/native_port_value.h"

#include <stdexcept>

namespace engine {

PortExternalData::PortExternalData(int32_t type, intptr_t length, uint8_t* data, void* peer,
                                   NativeReleaseFn release)
    : type_(type), length_(length), data_(data), peer_(peer), release_(release) {}

PortExternalData::~PortExternalData() {
  // Copying is deleted, so release runs once per object; a null release means there is nothing to
  // call.
  if (release_) release_(data_, peer_);
}

size_t PortExternalData::byteSize() const {
  // length_ counts elements, not bytes: 3 elements of kNativeInt16 give 3 * 2 = 6.
  return static_cast<size_t>(length_) * typedDataElementSize(type_);
}

size_t typedDataElementSize(int32_t type) {
  switch (type) {
    case kNativeUint8:
    case kNativeInt8:
      return 1;
    case kNativeInt16:
    case kNativeUint16:
      return 2;
    case kNativeInt32Elements:
    case kNativeUint32:
    case kNativeFloat32:
      return 4;
    case kNativeInt64Elements:
    case kNativeUint64:
    case kNativeFloat64:
      return 8;
    default:
      // No known type has size 0, so isReadableNativeMessage can use it as the mark of an unknown
      // type.
      return 0;
  }
}

bool isReadableNativeMessage(const NativeMessage& message) {
  switch (message.kind) {
    case kNativeNull:
    case kNativeBool:
    case kNativeInt32:
    case kNativeInt64:
    case kNativeDouble:
      return true;
    case kNativeText:
      return message.value.as_text != nullptr;
    case kNativeArray:
      for (intptr_t i = 0; i < message.value.as_array.length; ++i) {
        const NativeMessage* element = message.value.as_array.values[i];
        // One null or unreadable element, at whatever depth, rejects the whole message, so nothing
        // is adopted from a message that is only partly readable.
        if (!element || !isReadableNativeMessage(*element)) return false;
      }
      return true;
    case kNativeTypedData:
      return typedDataElementSize(message.value.as_typed_data.type) != 0;
    case kNativeExternalTypedData:
      return typedDataElementSize(message.value.as_external_typed_data.type) != 0;
    default:
      return false;
  }
}

PortValue readNativeMessage(const NativeMessage& message) {
  switch (message.kind) {
    case kNativeNull:
      return {};
    case kNativeBool:
      return {message.value.as_bool};
    case kNativeInt32:
      return {message.value.as_int32};
    case kNativeInt64:
      return {message.value.as_int64};
    case kNativeDouble:
      return {message.value.as_double};
    case kNativeText:
      return {std::string(message.value.as_text ? message.value.as_text : "")};
    case kNativeArray: {
      PortArray elements;
      elements.reserve(static_cast<size_t>(message.value.as_array.length));
      for (intptr_t i = 0; i < message.value.as_array.length; ++i) {
        // Elements are dereferenced without a null check, hence the check beforehand. If a later
        // element throws, the elements already read are destroyed, which releases external data
        // adopted by them.
        elements.push_back(readNativeMessage(*message.value.as_array.values[i]));
      }
      return {std::move(elements)};
    }
    case kNativeTypedData: {
      const auto& typed = message.value.as_typed_data;
      const size_t size = static_cast<size_t>(typed.length) * typedDataElementSize(typed.type);
      // The copy is sized in bytes: 4 elements of kNativeFloat64 copy 32 bytes.
      return {PortTypedData{typed.type, std::vector<uint8_t>(typed.values, typed.values + size)}};
    }
    case kNativeExternalTypedData: {
      const auto& external = message.value.as_external_typed_data;
      // Ownership passes here: copies of the PortValue share this one object, and the last to go
      // calls release. Reading the same message twice would therefore release its buffer twice.
      return {std::make_shared<PortExternalData>(external.type, external.length, external.data,
                                                 external.peer, external.release)};
    }
    default:
      throw std::runtime_error("Can't read invalid data type " + std::to_string(message.kind));
  }
}

namespace {

void quote(std::string& out, const std::string& text) {
  out += '"';
  out += text;
  out += '"';
}

}  // namespace

std::string describePortValue(const PortValue& value) {
  // std::visit picks the overload by the alternative held, so a new alternative in
  // PortValue::Variant needs one here too.
  struct Describe {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool flag) const { return flag ? "true" : "false"; }
    std::string operator()(int32_t number) const { return std::to_string(number); }
    std::string operator()(int64_t number) const { return std::to_string(number); }
    std::string operator()(double number) const { return std::to_string(number); }
    std::string operator()(const std::string& text) const {
      std::string out;
      quote(out, text);
      return out;
    }
    std::string operator()(const PortArray& elements) const {
      std::string out = "[";
      for (size_t i = 0; i < elements.size(); ++i) {
        if (i) out += ", ";
        out += describePortValue(elements[i]);
      }
      return out + "]";
    }
    std::string operator()(const PortTypedData& typed) const {
      return "typed data of " + std::to_string(typed.bytes.size()) + " bytes";
    }
    std::string operator()(const std::shared_ptr<PortExternalData>& external) const {
      return "external data of " + std::to_string(external->byteSize()) + " bytes";
    }
  };
  return std::visit(Describe{}, value.value);
}

}  // namespace engine
