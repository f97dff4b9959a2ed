/*
 * Builds STUN binding requests and reads the mapped address out of the answers. Numbers are
 * written and read byte by byte, high byte first, so the host's byte order plays no part. The get
 * helpers do no bounds checks, so their callers test sizes first. The same transaction id must go
 * to both public functions: it ties the answer to the request and is part of the mask for IPv6
 * addresses.
 */
#include "server/ipv6_test_stun.h"

#include <cstring>

namespace libkestrio::server {
namespace {

constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kBindingSuccess = 0x0101;
constexpr std::uint16_t kMappedAddress = 0x0001;
constexpr std::uint16_t kXorMappedAddress = 0x0020;
constexpr std::uint16_t kSoftware = 0x8022;
constexpr std::uint32_t kMagicCookie = 0x2112A442;
constexpr std::size_t kHeaderSize = 20;
constexpr std::uint8_t kFamilyIpv4 = 0x01;
constexpr std::uint8_t kFamilyIpv6 = 0x02;

void put16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value >> 16));
  put16(out, static_cast<std::uint16_t>(value));
}

std::uint16_t get16(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] << 8 | in[at + 1]);
}

std::uint32_t get32(std::span<const std::uint8_t> in, std::size_t at) {
  return static_cast<std::uint32_t>(get16(in, at)) << 16 | get16(in, at + 2);
}

std::vector<std::uint8_t> message(std::uint16_t type, const StunTransactionId& transaction,
                                  const std::vector<std::uint8_t>& attributes) {
  std::vector<std::uint8_t> out;
  put16(out, type);
  // Counts the attributes only, not the 20 header bytes: a request with the 12-byte software
  // attribute says 12 and is 32 bytes long.
  put16(out, static_cast<std::uint16_t>(attributes.size()));
  put32(out, kMagicCookie);
  out.insert(out.end(), transaction.begin(), transaction.end());
  out.insert(out.end(), attributes.begin(), attributes.end());
  return out;
}

// The length field holds the size before padding: "Norvane" has 7 bytes, so 4 + 7 = 11 grows to 12
// while the field stays 7. Padding goes by the whole buffer, so out must start at a multiple of
// four.
void put_attribute(std::vector<std::uint8_t>& out, std::uint16_t type,
                   const std::vector<std::uint8_t>& value) {
  put16(out, type);
  put16(out, static_cast<std::uint16_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  while (out.size() % 4 != 0) out.push_back(0);
}

// The cookie and then the transaction id: what XOR-MAPPED-ADDRESS masks with.
std::array<std::uint8_t, 16> xor_mask(const StunTransactionId& transaction) {
  std::array<std::uint8_t, 16> mask{0x21, 0x12, 0xA4, 0x42};
  std::memcpy(mask.data() + 4, transaction.data(), transaction.size());
  return mask;
}

std::optional<boost::asio::ip::udp::endpoint> read_address(std::span<const std::uint8_t> value,
                                                           const StunTransactionId& transaction,
                                                           bool masked) {
  // Byte 1 is the family, bytes 2 and 3 the port, and the address starts at byte 4, so even IPv4
  // needs 8 bytes.
  if (value.size() < 8) return std::nullopt;
  const auto mask = xor_mask(transaction);
  std::uint16_t port = get16(value, 2);
  // The port is masked with the cookie's upper half: 0x2C84 ^ 0x2112 gives 0x0D96, port 3478.
  if (masked) port ^= static_cast<std::uint16_t>(kMagicCookie >> 16);
  if (value[1] == kFamilyIpv4) {
    boost::asio::ip::address_v4::bytes_type bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = value[4 + i] ^ (masked ? mask[i] : 0);
    return boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4(bytes), port);
  }
  if (value[1] == kFamilyIpv6 && value.size() >= 20) {
    boost::asio::ip::address_v6::bytes_type bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = value[4 + i] ^ (masked ? mask[i] : 0);
    return boost::asio::ip::udp::endpoint(boost::asio::ip::address_v6(bytes), port);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> stun_binding_request(const StunTransactionId& transaction) {
  std::vector<std::uint8_t> attributes;
  const std::string_view software = kStunSoftware;
  put_attribute(attributes, kSoftware, {software.begin(), software.end()});
  return message(kBindingRequest, transaction, attributes);
}

std::optional<boost::asio::ip::udp::endpoint> stun_mapped_address(
    std::span<const std::uint8_t> answer, const StunTransactionId& transaction) {
  // The size test has to come first, because the reads after it reach up to byte 19.
  if (answer.size() < kHeaderSize || get16(answer, 0) != kBindingSuccess ||
      get32(answer, 4) != kMagicCookie ||
      std::memcmp(answer.data() + 8, transaction.data(), transaction.size()) != 0) {
    return std::nullopt;
  }
  // The smaller of the received and the declared size, so a truncated answer is not overrun and
  // trailing bytes are not taken for attributes.
  const std::size_t end = std::min(answer.size(), kHeaderSize + get16(answer, 2));
  std::optional<boost::asio::ip::udp::endpoint> plain;
  for (std::size_t at = kHeaderSize; at + 4 <= end;) {
    const std::uint16_t type = get16(answer, at);
    const std::size_t length = get16(answer, at + 2);
    if (at + 4 + length > end) break;
    const auto value = answer.subspan(at + 4, length);
    // A masked address ends the search even when it cannot be read; a plain one is only kept, as a
    // masked one may follow.
    if (type == kXorMappedAddress) return read_address(value, transaction, true);
    if (type == kMappedAddress && !plain) plain = read_address(value, transaction, false);
    // Steps over the padding too: a length of 7 advances by 4 + 8 = 12.
    at += 4 + (length + 3) / 4 * 4;
  }
  return plain;
}

}  // namespace libkestrio::server
