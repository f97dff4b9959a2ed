#pragma once
// The system log: printf-style records, written to standard error.
namespace appkit {
void systemLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
}
