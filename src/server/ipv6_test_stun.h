#pragma once
// STUN binding requests and answers (RFC 5389), as the public-IPv6 test uses them.
#include <array>
#include <boost/asio/ip/udp.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace libkestrio::server {

using StunTransactionId = std::array<std::uint8_t, 12>;

inline constexpr const char* kStunSoftware = "Norvane";

// A binding request with the SOFTWARE attribute.
std::vector<std::uint8_t> stun_binding_request(const StunTransactionId& transaction);

// The mapped address of a binding success answer to the transaction (XOR-MAPPED-ADDRESS, else
// MAPPED-ADDRESS); none for anything else.
std::optional<boost::asio::ip::udp::endpoint> stun_mapped_address(
    std::span<const std::uint8_t> answer, const StunTransactionId& transaction);

}  // namespace libkestrio::server
