/*
 * Checks the cipher that seals stream frames with libsodium's secretbox, using a counter as the
 * nonce. Sender and receiver count separately, so they stay in step only if each sealed frame is
 * opened once and in order. Tests pair two ciphers with the same key or call libsodium directly
 * with a known nonce. The last two compare opening in place with opening a payload and with frames
 * sealed by libsodium itself.
 */
#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <sodium.h>

#include "stream/frame_cipher.h"

namespace tov_common::stream {
namespace {

// Secretbox is symmetric, so this one key both seals and opens.
constexpr std::array<std::uint8_t, kCipherKeySize> kKey = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// Opens a sealed payload with an explicit nonce whose first byte is `first`, the rest zero.
std::optional<Payload> open_with_nonce(const Payload& sealed, std::uint8_t first) {
  std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
  nonce[0] = first;
  // For a shorter payload the unsigned subtraction below would wrap and ask for a huge buffer.
  if (sealed.size() < kSealOverhead) return std::nullopt;
  Payload plain(sealed.size() - kSealOverhead);
  // A nonzero result means the tag did not match, for example because of a wrong nonce. An empty
  // payload, in contrast, is a valid frame without content.
  if (crypto_secretbox_open_easy(plain.data(), sealed.data(), sealed.size(), nonce.data(),
                                 kKey.data()) != 0) {
    return std::nullopt;
  }
  return plain;
}

// The counter is raised before it is used: the first frame has nonce 1, the second nonce 2, and
// the counter then stands at 2. Sealing leaves the incoming counter alone.
TEST(FrameCipher, SealsWithCounterNoncesFromOne) {
  FrameCipher cipher(kKey);
  const Payload first = encrypt_frame(cipher, Payload{'a', 'b', 'c'});
  const Payload second = encrypt_frame(cipher, Payload{'d'});
  EXPECT_EQ(first.size(), 3 + kSealOverhead);
  EXPECT_EQ(open_with_nonce(first, 1), (Payload{'a', 'b', 'c'}));
  EXPECT_EQ(open_with_nonce(second, 2), (Payload{'d'}));
  EXPECT_FALSE(open_with_nonce(second, 1));
  EXPECT_EQ(cipher.outgoing_counter, 2u);
  EXPECT_EQ(cipher.incoming_counter, 0u);
}

// An empty payload is sealed and counted like the others, so three frames bring the counter to 3.
TEST(FrameCipher, PeerOpensFrameByFrame) {
  FrameCipher sender(kKey);
  FrameCipher receiver(kKey);
  for (const Payload& plain : {Payload{}, Payload{'x', 'y'}, Payload(5000, 7)}) {
    Payload frame = encrypt_frame(sender, plain);
    ASSERT_FALSE(decrypt_frame(receiver, frame));
    EXPECT_EQ(frame, plain);
  }
  EXPECT_EQ(receiver.incoming_counter, 3u);
}

// Payloads of zero or one byte come back unchanged without an error. They use no counter value, so
// the sender's first real frame still opens with nonce 1.
TEST(FrameCipher, ShortPayloadsPassUncounted) {
  FrameCipher sender(kKey);
  FrameCipher receiver(kKey);
  for (Payload tiny : {Payload{}, Payload{9}}) {
    const Payload received = tiny;
    EXPECT_FALSE(decrypt_frame(receiver, tiny));
    EXPECT_EQ(tiny, received);
  }
  EXPECT_EQ(receiver.incoming_counter, 0u);
  Payload frame = encrypt_frame(sender, Payload{'o', 'k'});
  EXPECT_FALSE(decrypt_frame(receiver, frame));
  EXPECT_EQ(frame, (Payload{'o', 'k'}));
}

TEST(FrameCipher, DamagedFramesFailButCountersStayInStep) {
  FrameCipher sender(kKey);
  FrameCipher receiver(kKey);
  // Fifteen bytes are too few for a sealed frame but too many to pass unread, so opening fails and
  // still uses counter value 1.
  Payload short_frame(15, 1);
  auto error = decrypt_frame(receiver, short_frame);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text, "decryption error");
  EXPECT_EQ(error->kind, bytes_codec::IoErrorKind::Other);
  EXPECT_EQ(short_frame, Payload(15, 1));
  EXPECT_EQ(receiver.incoming_counter, 1u);

  encrypt_frame(sender, Payload{'s'});  // the peer sealed the frame that arrived damaged
  Payload damaged = encrypt_frame(sender, Payload{'a', 'b'});
  // Secretbox puts its 16-byte tag in front, so the flipped bit in byte 3 damages the tag. The
  // payload must come back as received, not half decrypted.
  damaged[3] ^= 1;
  const Payload as_received = damaged;
  ASSERT_TRUE(decrypt_frame(receiver, damaged));
  EXPECT_EQ(damaged, as_received);
  Payload next = encrypt_frame(sender, Payload{'c'});
  EXPECT_FALSE(decrypt_frame(receiver, next));
  EXPECT_EQ(next, Payload{'c'});
}

// The repeat was sealed with 1 but is checked against 2, and the failure counts as well. Later
// frames sealed with 2, 3 and 4 then meet 3, 4 and 5, so the stream does not recover.
TEST(FrameCipher, LostOrRepeatedFrameBreaksTheStream) {
  FrameCipher sender(kKey);
  FrameCipher receiver(kKey);
  Payload first = encrypt_frame(sender, Payload{'1', '1'});
  Payload repeat = first;
  EXPECT_FALSE(decrypt_frame(receiver, first));
  EXPECT_TRUE(decrypt_frame(receiver, repeat));
  for (int i = 0; i < 3; ++i) {
    Payload later = encrypt_frame(sender, Payload{'n', 'n'});
    EXPECT_TRUE(decrypt_frame(receiver, later));
  }
}

TEST(FrameCipher, OpeningWhereTheBytesLieMatchesOpeningAPayload) {
  FrameCipher sender(kKey);
  std::vector<Payload> received{Payload{}, Payload{9}, Payload(15, 1)};
  encrypt_frame(sender, Payload{'s'});  // the 15 bytes took this frame's counter
  for (const Payload& plain : {Payload{}, Payload{'x', 'y'}, Payload(5000, 7)}) {
    received.push_back(encrypt_frame(sender, plain));
  }
  received.push_back(encrypt_frame(sender, Payload{'d'}));
  received.back()[0] ^= 1;
  received.push_back(encrypt_frame(sender, Payload{'e'}));

  // Each way of opening has its own cipher, so the counters can be compared after every payload.
  FrameCipher whole(kKey), in_place(kKey);
  for (const Payload& bytes : received) {
    SCOPED_TRACE(bytes.size());
    Payload opened = bytes;
    const auto error = decrypt_frame(whole, opened);
    Payload buffer = bytes;
    std::span<std::uint8_t> view(buffer);
    const auto error_in_place = decrypt_frame_in_place(in_place, view);
    EXPECT_EQ(error_in_place, error);
    // On success the view starts behind the tag, kSealOverhead bytes into the buffer. After an
    // error, or with fewer than two bytes, it still starts at the front.
    EXPECT_EQ(view.data(), buffer.data() + (error || bytes.size() < 2 ? 0 : kSealOverhead));
    EXPECT_EQ(Payload(view.begin(), view.end()), opened);
    EXPECT_EQ(in_place.incoming_counter, whole.incoming_counter);
  }
  // Of the eight payloads the first two are too short to count, which leaves six, the two failures
  // included.
  EXPECT_EQ(in_place.incoming_counter, 6u);
}

// Salsa20 works in blocks of 64 bytes and secretbox spends the first 32 on the tag's key, so the
// first block holds 32 message bytes. Lengths 31 to 33 lie around that border, and 97 = 32 + 64 +
// 1 is one byte into the third block.
TEST(FrameCipher, OpensWhatTheSecretBoxSealsAtEveryLengthAroundItsBlocks) {
  for (const std::size_t length : {0, 1, 31, 32, 33, 63, 64, 65, 97, 1000, 65536}) {
    SCOPED_TRACE(length);
    Payload plain(length);
    // Cut to a byte, this pattern repeats only after 256 bytes, so a block decrypted to the wrong
    // place is likely to show.
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::array<std::uint8_t, crypto_secretbox_NONCEBYTES> nonce{};
    nonce[0] = 1;
    Payload sealed(length + kSealOverhead);
    crypto_secretbox_easy(sealed.data(), plain.data(), plain.size(), nonce.data(), kKey.data());
    // A new receiver for each length expects nonce 1, the one used for sealing above.
    FrameCipher receiver(kKey);
    std::span<std::uint8_t> view(sealed);
    ASSERT_EQ(decrypt_frame_in_place(receiver, view), std::nullopt);
    EXPECT_EQ(Payload(view.begin(), view.end()), plain);
  }
}

}  // namespace
}  // namespace tov_common::stream
