#pragma once
// The constant description of one core operation: its name and argument names in call order.
#include <span>
#include <string_view>

namespace bridge {

struct OperationDescriptor {
  std::string_view debugName;
  std::span<const std::string_view> argNames;
};

}  // namespace bridge
