/*
 * Frames a payload with a header and a checksum, and gives it back only when the whole frame
 * agrees. Writing goes through seal, which lays out the frame with ByteWriter; reading goes from
 * readSealedFile through readWholeFile to unseal, which checks the header with ByteReader before
 * it compares checksums. The byte format carries no field names or types, so reads must follow the
 * order of the writes. A ByteReader that has failed stays failed.
 */
#include "engine/store/sealed_file.h"

#include <cstring>
#include <fstream>

#include <sys/stat.h>

#include "engine/core/state_hash.h"

namespace engine {

namespace {

constexpr std::size_t kMarkBytes = 8;
constexpr std::size_t kHeadBytes = kMarkBytes + 4 + 8;  // mark, version, payload length
constexpr std::size_t kSumBytes = 8;

// The state hash's FNV-1a over the raw bytes.
std::uint64_t fnv1a(std::string_view s) {
    StateHash h;
    h.bytes(s.data(), s.size());
    return h.value();
}

}  // namespace

void ByteWriter::u32(std::uint32_t v) {
    // Lowest byte first: 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        u8(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        u8(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Floats bit for bit, by memcpy: the browser build's library has no std::bit_cast.
void ByteWriter::f32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
}

void ByteWriter::vec(const Vec3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
}

// The order is w, x, y, z, and ByteReader::quat depends on it.
void ByteWriter::quat(const Quat& q) {
    f32(q.w);
    f32(q.x);
    f32(q.y);
    f32(q.z);
}

void ByteWriter::text(std::string_view s) {
    u32(static_cast<std::uint32_t>(s.size()));
    out_.append(s);
}

bool ByteReader::take(std::size_t n) {
    // Compares n with what is left instead of adding it to at_, so a huge n cannot wrap. at_ moves
    // only after a successful take, so it never passes the end and the subtraction cannot wrap
    // either.
    if (!ok_ || n > in_.size() - at_) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint8_t ByteReader::u8() {
    if (!take(1)) return 0;
    return static_cast<std::uint8_t>(in_[at_++]);
}

bool ByteReader::flag() {
    const std::uint8_t v = u8();
    // A byte of 2 fails the reader and yields false; at the end of the input u8 has already failed
    // it.
    if (v > 1) ok_ = false;
    return v == 1;
}

std::uint32_t ByteReader::u32() {
    if (!take(4)) return 0;
    std::uint32_t v = 0;
    // Going through unsigned char keeps a byte of 0x80 or above from sign-extending over the
    // higher bits.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in_[at_++])) << (8 * i);
    return v;
}

std::uint64_t ByteReader::u64() {
    if (!take(8)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in_[at_++])) << (8 * i);
    return v;
}

float ByteReader::f32() {
    const std::uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

Vec3 ByteReader::vec() {
    // Declarators are evaluated left to right, which fixes the read order; function arguments
    // would not guarantee it.
    float x = f32(), y = f32(), z = f32();
    return {x, y, z};
}

Quat ByteReader::quat() {
    float w = f32(), x = f32(), y = f32(), z = f32();
    return Quat(w, x, y, z);
}

std::string ByteReader::text() {
    std::uint32_t n = u32();
    // The length comes from the input, so it is checked against the bytes left before a string of
    // that size is made.
    if (!take(n)) return {};
    std::string s(in_.substr(at_, n));
    at_ += n;
    return s;
}

std::string seal(const SealedKind& kind, std::string_view payload) {
    ByteWriter w;
    std::string out(kind.mark, kMarkBytes);
    w.u32(kind.version);
    w.u64(payload.size());
    out += w.bytes();
    out.append(payload);
    ByteWriter sum;
    // Taken once out holds mark, version, length and payload, so the checksum covers the header
    // too.
    sum.u64(fnv1a(out));
    return out + sum.bytes();
}

Unsealed unseal(const SealedKind& kind, std::string_view file) {
    const std::string what = kind.what;
    if (file.size() < kMarkBytes || file.substr(0, kMarkBytes) != std::string_view(kind.mark, 8))
        return {{}, "it is not a " + what + " of this game"};
    if (file.size() < kHeadBytes) return {{}, "it is truncated: it ends inside its header"};
    // Exactly the 12 bytes of version and length, already known to be present, so these two reads
    // cannot fail.
    ByteReader head(file.substr(kMarkBytes, kHeadBytes - kMarkBytes));
    const std::uint32_t version = head.u32();
    const std::uint64_t length = head.u64();
    if (version != kind.version)
        return {{},
                "it was written in version " + std::to_string(version) + " of the " + what +
                    " format, and this game reads version " + std::to_string(kind.version)};
    // A payload of 100 bytes makes a file of 20 + 100 + 8 = 128. A huge length could wrap this
    // sum, so the next test compares length alone with the file size first.
    const std::uint64_t whole = kHeadBytes + length + kSumBytes;
    if (length > file.size() || file.size() < whole)
        return {{},
                "it is truncated: " + std::to_string(file.size()) + " bytes of the " +
                    std::to_string(length > file.size() ? length : whole) + " it says it has"};
    if (file.size() > whole)
        return {{},
                "it runs on past its end, " + std::to_string(file.size() - whole) +
                    " bytes more than it says it has"};
    // The size now equals whole, so exactly the 8 checksum bytes remain here.
    ByteReader sum(file.substr(whole - kSumBytes));
    if (sum.u64() != fnv1a(file.substr(0, whole - kSumBytes)))
        return {{}, "it is damaged: its checksum does not match what it holds"};
    return {std::string(file.substr(kHeadBytes, length)), {}};
}

std::string readWholeFile(const std::string& path, std::size_t maxBytes, const char* what,
                          std::string& bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return "there is no such file";
    // Checked before opening, because opening a FIFO could block.
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // The shift turns bytes into whole MiB: 4194304 >> 20 is 4.
    const std::string cap =
        "the " + std::to_string(maxBytes >> 20) + " MiB a " + what + " may hold";
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return "it is larger than " + cap;
    std::ifstream in(path, std::ios::binary);
    if (!in) return "it cannot be read";
    bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return "it cannot be read";
    // The size from stat may be out of date by the time the bytes are read, so the limit is
    // applied again to what arrived.
    if (bytes.size() > maxBytes) return "it grew past " + cap + " while it was read";
    return {};
}

Unsealed readSealedFile(const SealedKind& kind, const std::string& path, std::size_t maxBytes) {
    std::string bytes;
    if (auto why = readWholeFile(path, maxBytes, kind.what, bytes); !why.empty()) return {{}, why};
    return unseal(kind, bytes);
}

}  // namespace engine
