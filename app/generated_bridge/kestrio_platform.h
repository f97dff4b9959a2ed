#pragma once
// The argument encoders: UI values into the core's argument records, allocated by the core.
#include <QUuid>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "generated_bridge/kestrio_wire.gen.h"

namespace bridge {

class KestrioPlatform {
 public:
  explicit KestrioPlatform(KestrioWire wire) : wire_(std::move(wire)) {}

  KestrioWire& wire() { return wire_; }

  wire_uint_8_list* api2wire_String(const std::string& text);
  // Null when absent.
  wire_uint_8_list* api2wire_opt_String(const std::optional<std::string>& text);
  // The 16 bytes in the order of the UUID's text form.
  wire_uint_8_list* api2wire_Uuid(const QUuid& id);
  wire_StringList* api2wire_StringList(const std::vector<std::string>& texts);
  wire_int_32_list* api2wire_int_32_list(const std::vector<int32_t>& values);
  wire_uint_8_list* api2wire_uint_8_list(const std::vector<uint8_t>& bytes);

 private:
  wire_uint_8_list* bytesRecord(const void* data, size_t size);

  KestrioWire wire_;
};

}  // namespace bridge
