/*
 * Formats a record into a 1024-byte buffer, cutting longer text, then sends it to standard error
 * and the simulated log.
 */
#include "appkit/system_log.h"

#include <cstdarg>
#include <cstdio>

#include "appkit/simulated_mac.h"

namespace appkit {

void systemLog(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", buffer);
  simulatedMac().appendLog(buffer);
}

}  // namespace appkit
