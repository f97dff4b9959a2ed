#pragma once
// The JSON form of a float32.
#include <string>

namespace libkestrio::ipc {

// The shortest digits that read back as the same float, laid out as plain decimals up to 13
// integer digits and 6 leading fraction zeros, otherwise with an exponent; null when not finite.
void write_float(std::string& out, float value);

}  // namespace libkestrio::ipc
