#pragma once
// Time-based one-time codes: six digits from HMAC-SHA1 over 30-second steps.
#include <cstdint>
#include <string>
#include <vector>

namespace kestrio::standin {

std::string base32Encode(const std::vector<uint8_t>& bytes);
// The six-digit code of the step holding unixSeconds.
std::string totpCode(const std::vector<uint8_t>& secret, int64_t unixSeconds);
// The code of the current step, the one before or the one after.
bool totpMatches(const std::vector<uint8_t>& secret, const std::string& code, int64_t unixSeconds);

}  // namespace kestrio::standin
