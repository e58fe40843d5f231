// Small binary files the game writes and reads back whole: recordings and ghosts.
//
// A sealed file is an 8-byte mark naming its kind, a format version, the payload's length,
// the payload, and a 64-bit FNV-1a checksum of everything before it. A file is read whole
// and refused whole: another kind or version, a short or long file, or any changed byte is
// refused with words that say which, before any of it is used. The checksum finds damage,
// not tampering: nothing in these files is trusted beyond what the game could have written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/math.h"

namespace engine {

// Little-endian bytes, the same on every host.
class ByteWriter {
public:
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void f32(float v);
    void vec(const Vec3& v);
    void quat(const Quat& q);
    void text(std::string_view s);  // a u32 length, then the bytes
    std::size_t size() const { return out_.size(); }
    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

// Reads what a ByteWriter wrote. Reading past the end yields zeros and marks the reader
// failed, so a decoder checks ok() once at the end instead of after every value.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : in_(bytes) {}
    std::uint8_t u8();
    bool flag();  // a byte of 0 or 1; any other fails the reader
    std::uint32_t u32();
    std::uint64_t u64();
    float f32();
    Vec3 vec();
    Quat quat();
    std::string text();
    bool ok() const { return ok_; }
    bool atEnd() const { return at_ == in_.size(); }
    std::size_t left() const { return in_.size() - at_; }
    void fail() { ok_ = false; }

private:
    bool take(std::size_t n);
    std::string_view in_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

struct SealedKind {
    const char* mark;  // exactly 8 characters
    std::uint32_t version;
    const char* what;  // "recording", "ghost": for messages
};

std::string seal(const SealedKind& kind, std::string_view payload);

// The payload, or an empty `error` that says what is wrong ("it is truncated: ...").
struct Unsealed {
    std::string payload;
    std::string error;
};
Unsealed unseal(const SealedKind& kind, std::string_view file);

// Reads a whole regular file of at most `maxBytes` into `bytes`; an empty string, or why not
// ("there is no such file", "it is larger than the 4 MiB a ghost may hold").
std::string readWholeFile(const std::string& path, std::size_t maxBytes, const char* what,
                          std::string& bytes);

// Reads a whole file of at most `maxBytes` and unseals it; an empty `error` on success.
Unsealed readSealedFile(const SealedKind& kind, const std::string& path, std::size_t maxBytes);

}  // namespace engine
