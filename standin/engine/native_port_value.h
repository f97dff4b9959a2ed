#pragma once
// A message received on a reply port, owned by the UI: the native message read into C++ values.
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/native_port.h"

namespace engine {

struct PortValue;
using PortArray = std::vector<PortValue>;

// Typed data copied into the UI.
struct PortTypedData {
  int32_t type = kNativeUint8;  // a NativeTypedDataType
  std::vector<uint8_t> bytes;
};

// External typed data adopted from native code; its release function runs when the last copy goes.
class PortExternalData {
 public:
  PortExternalData(int32_t type, intptr_t length, uint8_t* data, void* peer, NativeReleaseFn release);
  ~PortExternalData();
  PortExternalData(const PortExternalData&) = delete;
  PortExternalData& operator=(const PortExternalData&) = delete;

  int32_t type() const { return type_; }
  intptr_t length() const { return length_; }
  const uint8_t* data() const { return data_; }
  size_t byteSize() const;

 private:
  int32_t type_;
  intptr_t length_;
  uint8_t* data_;
  void* peer_;
  NativeReleaseFn release_;
};

struct PortValue {
  using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, PortArray,
                               PortTypedData, std::shared_ptr<PortExternalData>>;
  Variant value;

  bool isNull() const { return std::get_if<std::monostate>(&value) != nullptr; }
  template <typename T>
  const T* get() const { return std::get_if<T>(&value); }
};

// Size in bytes of one element of a typed data type; 0 for an unknown type.
size_t typedDataElementSize(int32_t type);

// Whether every part of the message has a kind and element type that the reader knows.
bool isReadableNativeMessage(const NativeMessage& message);

// Reads a native message; throws std::runtime_error "Can't read invalid data type <n>" on a kind
// it does not know. External data inside is adopted.
PortValue readNativeMessage(const NativeMessage& message);

// Text form of a value for error texts, e.g. [0, "a", null].
std::string describePortValue(const PortValue& value);

}  // namespace engine
