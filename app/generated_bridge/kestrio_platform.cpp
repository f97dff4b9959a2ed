/*
 * Copies UI values into records that the core allocates, ready to be passed as call arguments.
 * Text, UUIDs and byte vectors all end in bytesRecord, while the two other list encoders allocate
 * their own record type. Each length goes through recordLength before anything is allocated.
 */
#include "generated_bridge/kestrio_platform.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace bridge {

namespace {

int32_t recordLength(size_t size) {
  // Record lengths are signed 32-bit: 2147483648 would turn negative in the cast, so it throws
  // instead.
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    throw std::length_error("argument too long for the core: " + std::to_string(size));
  }
  return static_cast<int32_t>(size);
}

}  // namespace

wire_uint_8_list* KestrioPlatform::bytesRecord(const void* data, size_t size) {
  wire_uint_8_list* record = wire_.new_uint_8_list_0()(recordLength(size));
  // An empty value may have a null data pointer, which memcpy does not accept even for zero bytes.
  if (size) std::memcpy(record->ptr, data, size);
  return record;
}

wire_uint_8_list* KestrioPlatform::api2wire_String(const std::string& text) {
  return bytesRecord(text.data(), text.size());
}

wire_uint_8_list* KestrioPlatform::api2wire_opt_String(const std::optional<std::string>& text) {
  return text ? api2wire_String(*text) : nullptr;
}

wire_uint_8_list* KestrioPlatform::api2wire_Uuid(const QUuid& id) {
  const QByteArray bytes = id.toRfc4122();
  return bytesRecord(bytes.constData(), static_cast<size_t>(bytes.size()));
}

wire_StringList* KestrioPlatform::api2wire_StringList(const std::vector<std::string>& texts) {
  wire_StringList* list = wire_.new_StringList_0()(recordLength(texts.size()));
  // Each element is a record of its own, so three texts take four allocations.
  for (size_t i = 0; i < texts.size(); ++i) list->ptr[i] = api2wire_String(texts[i]);
  return list;
}

wire_int_32_list* KestrioPlatform::api2wire_int_32_list(const std::vector<int32_t>& values) {
  wire_int_32_list* list = wire_.new_int_32_list_0()(recordLength(values.size()));
  if (!values.empty()) std::memcpy(list->ptr, values.data(), values.size() * sizeof(int32_t));
  return list;
}

wire_uint_8_list* KestrioPlatform::api2wire_uint_8_list(const std::vector<uint8_t>& bytes) {
  return bytesRecord(bytes.data(), bytes.size());
}

}  // namespace bridge
