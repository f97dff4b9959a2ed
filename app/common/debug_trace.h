#pragma once
// A debug line for a failure caught far from where it happened: the message, the error and the stack at
// the catch.
#include <exception>
#include <string>

namespace common {

// The error's text: what() for a standard exception, else a fixed text.
std::string errorText(const std::exception_ptr& error);
// "<message><error>" followed by the current stack trace, one frame a line.
void debugPrintWithTrace(const std::string& message, const std::exception_ptr& error);

}  // namespace common
