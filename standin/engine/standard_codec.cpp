/*
 * Turns value trees into bytes and back: one type byte, then the payload, with containers nesting
 * by recursion. Writer appends to a caller's buffer and Reader walks one with a cursor; they
 * mirror each other, so a change of layout in one needs the same change in the other. Numbers are
 * copied in the host's byte order. Padding is counted from the start of the whole message, so
 * whatever precedes a value shifts it. The method codec builds its envelopes with the same two
 * classes.
 */
#include "engine/standard_codec.h"

#include <cstring>

namespace engine {
namespace {

// These numbers go out as the type byte, so renumbering one breaks messages between differing
// builds. 5 has no entry: a reader that meets it throws.
enum Type : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
};

class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}

  void byte(uint8_t b) { out_.push_back(b); }
  void raw(const void* data, size_t size) {
    auto p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  // Pads with zeros until the whole buffer's length is a multiple of alignment. For a double at
  // the start of a message the type byte makes 1, seven zeros follow, and the number begins at
  // offset 8.
  void align(size_t alignment) {
    while (out_.size() % alignment != 0) out_.push_back(0);
  }
  // One byte below 254; 254 and 255 announce a 16-bit and a 32-bit length. 253 takes one byte, 254
  // takes three, 65536 takes five.
  void size(size_t n) {
    if (n < 254) {
      byte(static_cast<uint8_t>(n));
    } else if (n <= 0xffff) {
      byte(254);
      uint16_t v = static_cast<uint16_t>(n);
      raw(&v, 2);
    } else {
      byte(255);
      uint32_t v = static_cast<uint32_t>(n);
      raw(&v, 4);
    }
  }
  template <typename T>
  void typedList(uint8_t type, const std::vector<T>& list, size_t alignment) {
    byte(type);
    size(list.size());
    // Comes after the count, whose own width varies. Three int32 in an empty buffer: type, count,
    // two zeros, then 12 bytes from offset 4.
    align(alignment);
    raw(list.data(), list.size() * sizeof(T));
  }

  void value(const EncodableValue& v) {
    std::visit([this](const auto& x) { write(x); }, static_cast<const EncodableVariant&>(v));
  }

 private:
  void write(std::monostate) { byte(kNull); }
  void write(bool b) { byte(b ? kTrue : kFalse); }
  void write(int32_t i) { byte(kInt32), raw(&i, 4); }
  void write(int64_t i) { byte(kInt64), raw(&i, 8); }
  void write(double d) {
    byte(kFloat64);
    align(8);
    raw(&d, 8);
  }
  void write(const std::string& s) {
    byte(kString);
    size(s.size());
    raw(s.data(), s.size());
  }
  void write(const std::vector<uint8_t>& l) { typedList(kUint8List, l, 1); }
  void write(const std::vector<int32_t>& l) { typedList(kInt32List, l, 4); }
  void write(const std::vector<int64_t>& l) { typedList(kInt64List, l, 8); }
  void write(const std::vector<double>& l) { typedList(kFloat64List, l, 8); }
  void write(const EncodableList& l) {
    byte(kList);
    size(l.size());
    for (const auto& item : l) value(item);
  }
  void write(const EncodableMap& m) {
    byte(kMap);
    size(m.size());
    for (const auto& [k, v] : m) value(k), value(v);
  }

  Bytes& out_;
};

class Reader {
 public:
  explicit Reader(const Bytes& in) : in_(in) {}

  bool atEnd() const { return pos_ == in_.size(); }
  uint8_t byte() {
    need(1);
    return in_[pos_++];
  }
  void raw(void* out, size_t n) {
    need(n);
    // memcpy must not get a null pointer even for no bytes, and an empty vector's data may be
    // null.
    if (n) std::memcpy(out, in_.data() + pos_, n);
    pos_ += n;
  }
  void align(size_t alignment) {
    size_t mod = pos_ % alignment;
    if (mod) {
      need(alignment - mod);
      pos_ += alignment - mod;
    }
  }
  size_t size() {
    uint8_t b = byte();
    if (b < 254) return b;
    if (b == 254) {
      uint16_t v;
      raw(&v, 2);
      return v;
    }
    uint32_t v;
    raw(&v, 4);
    return v;
  }
  template <typename T>
  std::vector<T> typedList(size_t alignment) {
    size_t n = size();
    align(alignment);
    // Dividing keeps a huge count from overflowing, and the test comes before the allocation. With
    // 20 bytes left and 8-byte elements, 20 / 8 = 2, so a count of 3 throws.
    if (n > (in_.size() - pos_) / sizeof(T)) throw CodecError("truncated message");
    std::vector<T> list(n);
    raw(list.data(), n * sizeof(T));
    return list;
  }

  EncodableValue value() {
    switch (byte()) {
      case kNull: return {};
      case kTrue: return true;
      case kFalse: return false;
      case kInt32: return scalar<int32_t>();
      case kInt64: return scalar<int64_t>();
      case kFloat64: align(8); return scalar<double>();
      case kString: {
        size_t n = size();
        need(n);
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), n);
        pos_ += n;
        return s;
      }
      case kUint8List: return typedList<uint8_t>(1);
      case kInt32List: return typedList<int32_t>(4);
      case kInt64List: return typedList<int64_t>(8);
      case kFloat64List: return typedList<double>(8);
      case kList: {
        size_t n = size();
        EncodableList list;
        // No room is reserved from the count: it comes from the message, and one that is too high
        // ends in a CodecError once the bytes run out.
        for (size_t i = 0; i < n; ++i) list.push_back(value());
        return list;
      }
      case kMap: {
        size_t n = size();
        EncodableMap map;
        for (size_t i = 0; i < n; ++i) {
          // Read on its own first: two value() calls as arguments of one call could run in either
          // order and swap key and value.
          EncodableValue k = value();
          map.emplace_back(std::move(k), value());
        }
        return map;
      }
      default: throw CodecError("unknown type byte in message");
    }
  }

 private:
  template <typename T>
  T scalar() {
    T v;
    raw(&v, sizeof v);
    return v;
  }
  void need(size_t n) const {
    // pos_ stays within the size, so this subtraction can't wrap, whereas pos_ + n could for a
    // large n.
    if (n > in_.size() - pos_) throw CodecError("truncated message");
  }

  const Bytes& in_;
  size_t pos_ = 0;
};

void expectEnd(const Reader& r) {
  if (!r.atEnd()) throw CodecError("trailing bytes in message");
}

}  // namespace

namespace standard_codec {

Bytes encode(const EncodableValue& value) {
  Bytes out;
  Writer(out).value(value);
  return out;
}

EncodableValue decode(const Bytes& bytes) {
  Reader r(bytes);
  EncodableValue v = r.value();
  expectEnd(r);
  return v;
}

}  // namespace standard_codec

namespace method_codec {

Bytes encodeMethodCall(const MethodCall& call) {
  Bytes out;
  Writer w(out);
  w.value(call.method);
  w.value(call.arguments);
  return out;
}

MethodCall decodeMethodCall(const Bytes& bytes) {
  Reader r(bytes);
  EncodableValue name = r.value();
  auto text = name.asString();
  if (!text) throw CodecError("method call without a method name");
  MethodCall call{*text, r.value()};
  expectEnd(r);
  return call;
}

Bytes encodeSuccess(const EncodableValue& result) {
  Bytes out;
  Writer w(out);
  // The flag shifts the padding too: a double result has its type at offset 1 and starts at 8,
  // after six zeros.
  w.byte(0);
  w.value(result);
  return out;
}

Bytes encodeError(const std::string& code, const std::string& message, const EncodableValue& details) {
  Bytes out;
  Writer w(out);
  w.byte(1);
  w.value(code);
  // An empty message travels as null, for which decodeReply leaves errorMessage empty.
  w.value(message.empty() ? EncodableValue() : EncodableValue(message));
  w.value(details);
  return out;
}

MethodReply decodeReply(const Bytes& bytes) {
  MethodReply reply;
  // Tested before the flag is read, which would throw on an empty buffer.
  if (bytes.empty()) {
    reply.kind = MethodReply::Kind::notImplemented;
    return reply;
  }
  Reader r(bytes);
  uint8_t flag = r.byte();
  if (flag == 0) {
    reply.kind = MethodReply::Kind::success;
    reply.value = r.value();
  } else if (flag == 1) {
    reply.kind = MethodReply::Kind::error;
    EncodableValue code = r.value();
    EncodableValue message = r.value();
    if (!code.asString()) throw CodecError("error envelope without a code");
    reply.errorCode = *code.asString();
    if (auto m = message.asString()) reply.errorMessage = *m;
    reply.value = r.value();
  } else {
    throw CodecError("corrupted envelope");
  }
  expectEnd(r);
  return reply;
}

}  // namespace method_codec
}  // namespace engine
