#pragma once
// How long a text of an account-server record may be: a longer one makes the record bad, read as a record of
// the wrong type is. No name, ID, note or hash comes near it, and no screen has to lay out more.
#include <cstddef>
#include <string>

namespace tovs {

inline constexpr size_t kMostRecordTextBytes = 64u << 10;
// A picture sent as text (an avatar's data link) may be larger.
inline constexpr size_t kMostPictureTextBytes = 1u << 20;

// "\"<key>\" is longer than 64 KB"
inline std::string tooLongText(const char* key, size_t most = kMostRecordTextBytes) {
  return std::string("\"") + key + "\" is longer than " + std::to_string(most >> 10) + " KB";
}

}  // namespace tovs
