/*
 * Encrypts and authenticates text with XSalsa20 and Poly1305, and keeps named secrets in a file
 * built on that. Setup and Rounds are the cipher core, from which SubKey and Stream make the
 * keystream; Crypt takes the tag key and the text's keystream from one run, for both directions.
 * Seal tags the ciphertext, and Open returns text only if the recomputed tag matches. SealStore
 * and OpenStore add the header and the length-prefixed pairs. A nonce must not serve twice under
 * one key, since keystream and tag key would both repeat.
 */
#include "platform/secretbox.h"

#include <cstring>

namespace engine::secretbox {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'C', '1'};  // the desktop store's format, version 1
// 1,048,576 bytes: OpenStore refuses a larger file before it decrypts anything.
constexpr size_t kMaxStoreBytes = 1u << 20;

// Built byte by byte, lowest first, so host byte order and alignment do not matter; Poly1305
// relies on this when it reads at offsets such as 3 and 9. Bytes 01 02 00 00 give 513.
uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// `n` must be from 1 to 31, because shifting a 32-bit value by 32 is undefined.
uint32_t Rotate(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

// Twenty rounds of Salsa20 over `x` in place.
void Rounds(uint32_t x[16]) {
    // One pass is a column round (the first eight lines) and a row round (the other eight), so ten
    // passes make twenty rounds. Later steps read words that earlier ones just changed, so their
    // order is fixed.
    for (int i = 0; i < 10; ++i) {
        x[4] ^= Rotate(x[0] + x[12], 7), x[8] ^= Rotate(x[4] + x[0], 9);
        x[12] ^= Rotate(x[8] + x[4], 13), x[0] ^= Rotate(x[12] + x[8], 18);
        x[9] ^= Rotate(x[5] + x[1], 7), x[13] ^= Rotate(x[9] + x[5], 9);
        x[1] ^= Rotate(x[13] + x[9], 13), x[5] ^= Rotate(x[1] + x[13], 18);
        x[14] ^= Rotate(x[10] + x[6], 7), x[2] ^= Rotate(x[14] + x[10], 9);
        x[6] ^= Rotate(x[2] + x[14], 13), x[10] ^= Rotate(x[6] + x[2], 18);
        x[3] ^= Rotate(x[15] + x[11], 7), x[7] ^= Rotate(x[3] + x[15], 9);
        x[11] ^= Rotate(x[7] + x[3], 13), x[15] ^= Rotate(x[11] + x[7], 18);
        x[1] ^= Rotate(x[0] + x[3], 7), x[2] ^= Rotate(x[1] + x[0], 9);
        x[3] ^= Rotate(x[2] + x[1], 13), x[0] ^= Rotate(x[3] + x[2], 18);
        x[6] ^= Rotate(x[5] + x[4], 7), x[7] ^= Rotate(x[6] + x[5], 9);
        x[4] ^= Rotate(x[7] + x[6], 13), x[5] ^= Rotate(x[4] + x[7], 18);
        x[11] ^= Rotate(x[10] + x[9], 7), x[8] ^= Rotate(x[11] + x[10], 9);
        x[9] ^= Rotate(x[8] + x[11], 13), x[10] ^= Rotate(x[9] + x[8], 18);
        x[12] ^= Rotate(x[15] + x[14], 7), x[13] ^= Rotate(x[12] + x[15], 9);
        x[14] ^= Rotate(x[13] + x[12], 13), x[15] ^= Rotate(x[14] + x[13], 18);
    }
}

// The state of a 32-byte key and 16 bytes of input (nonce and counter, or HSalsa20's nonce).
void Setup(uint32_t s[16], const uint8_t* key, const uint8_t* input) {
    s[0] = 0x61707865, s[5] = 0x3320646e, s[10] = 0x79622d32, s[15] = 0x6b206574;  // "expand 32-byte k"
    // Key words fill 1 to 4 and 11 to 14, input words 6 to 9. With the four constants that sets
    // all 16 words, so callers may pass an uninitialised array.
    for (int i = 0; i < 4; ++i) {
        s[1 + i] = Load32(key + 4 * i);
        s[11 + i] = Load32(key + 16 + 4 * i);
        s[6 + i] = Load32(input + 4 * i);
    }
}

// HSalsa20: the subkey of the first 16 nonce bytes, from which the last 8 draw the stream.
void SubKey(uint8_t out[32], const Key& key, const Nonce& nonce) {
    uint32_t x[16];
    Setup(x, key.data(), nonce.data());
    Rounds(x);
    // HSalsa20 outputs these words without adding the starting state back, unlike the blocks in
    // Stream.
    const int picks[8] = {0, 5, 10, 15, 6, 7, 8, 9};
    for (int i = 0; i < 8; ++i) Store32(out + 4 * i, x[picks[i]]);
    Wipe(x, sizeof x);
}

// XORs `size` bytes with the XSalsa20 stream from its first byte.
void Stream(uint8_t* data, size_t size, const Nonce& nonce, const Key& key) {
    uint8_t sub[32], input[16] = {};
    SubKey(sub, key, nonce);
    // The first half of `input` holds the last 8 nonce bytes, the second half the block counter,
    // written low byte first.
    std::memcpy(input, nonce.data() + 16, 8);
    uint64_t counter = 0;
    for (size_t at = 0; at < size; at += 64, ++counter) {
        for (int i = 0; i < 8; ++i) input[8 + i] = uint8_t(counter >> (8 * i));
        uint32_t s[16], x[16];
        Setup(s, sub, input);
        std::memcpy(x, s, sizeof x);
        Rounds(x);
        uint8_t block[64];
        // Adding the starting state makes the block one-way; without it the rounds could be run
        // backwards to the key.
        for (int i = 0; i < 16; ++i) Store32(block + 4 * i, x[i] + s[i]);
        // The last block may be used in part: 70 bytes take 64 from block 0 and 6 from block 1.
        for (size_t i = 0; i < 64 && at + i < size; ++i) data[at + i] ^= block[i];
        Wipe(block, sizeof block);
        Wipe(x, sizeof x);
        Wipe(s, sizeof s);
    }
    Wipe(sub, sizeof sub);
}

// Poly1305 in 26-bit limbs: the one-time tag of `message` under the 32-byte `key`.
void Poly1305(uint8_t tag[16], const uint8_t* message, size_t size, const uint8_t key[32]) {
    constexpr uint32_t kMask = 0x3ffffff;
    // Limb i starts at bit 26 * i, hence the offsets and shifts: limb 1 starts at bit 26, which is
    // byte 3, bit 2. The masks also clear the bits of r that Poly1305 requires to be zero.
    const uint32_t r0 = Load32(key) & 0x3ffffff, r1 = (Load32(key + 3) >> 2) & 0x3ffff03,
                   r2 = (Load32(key + 6) >> 4) & 0x3ffc0ff, r3 = (Load32(key + 9) >> 6) & 0x3f03fff,
                   r4 = (Load32(key + 12) >> 8) & 0x00fffff;
    // Modulo 2^130 - 5, a product at 2^130 wraps round to the bottom times 5. For example h1 * r4
    // sits at bit 26 + 104 = 130, so it enters d0 as h1 * s4.
    const uint32_t s1 = r1 * 5, s2 = r2 * 5, s3 = r3 * 5, s4 = r4 * 5;
    uint32_t h0 = 0, h1 = 0, h2 = 0, h3 = 0, h4 = 0;
    // An empty message skips the loop and leaves h at zero, so its tag is the last 16 key bytes.
    for (size_t at = 0; at < size; at += 16) {
        uint8_t block[16] = {};
        const size_t n = size - at < 16 ? size - at : 16;
        std::memcpy(block, message + at, n);
        // A full block gets an extra bit at 2^128; limb 4 starts at bit 104, so that is its bit
        // 24.
        uint32_t high = 1u << 24;
        if (n < 16) {  // the last short block: a one after its bytes, no bit above
            block[n] = 1;
            high = 0;
        }
        h0 += Load32(block) & kMask;
        h1 += (Load32(block + 3) >> 2) & kMask;
        h2 += (Load32(block + 6) >> 4) & kMask;
        h3 += (Load32(block + 9) >> 6) & kMask;
        h4 += (Load32(block + 12) >> 8) | high;
        using W = uint64_t;
        W d0 = W(h0) * r0 + W(h1) * s4 + W(h2) * s3 + W(h3) * s2 + W(h4) * s1;
        W d1 = W(h0) * r1 + W(h1) * r0 + W(h2) * s4 + W(h3) * s3 + W(h4) * s2;
        W d2 = W(h0) * r2 + W(h1) * r1 + W(h2) * r0 + W(h3) * s4 + W(h4) * s3;
        W d3 = W(h0) * r3 + W(h1) * r2 + W(h2) * r1 + W(h3) * r0 + W(h4) * s4;
        W d4 = W(h0) * r4 + W(h1) * r3 + W(h2) * r2 + W(h3) * r1 + W(h4) * r0;
        uint32_t c = uint32_t(d0 >> 26);
        h0 = uint32_t(d0) & kMask;
        d1 += c, c = uint32_t(d1 >> 26), h1 = uint32_t(d1) & kMask;
        d2 += c, c = uint32_t(d2 >> 26), h2 = uint32_t(d2) & kMask;
        d3 += c, c = uint32_t(d3 >> 26), h3 = uint32_t(d3) & kMask;
        d4 += c, c = uint32_t(d4 >> 26), h4 = uint32_t(d4) & kMask;
        // The carry out of limb 4 is worth 2^130 and returns to limb 0 times 5. This may leave h1
        // a little over 26 bits, which the 64-bit sums have room for.
        h0 += c * 5, c = h0 >> 26, h0 &= kMask, h1 += c;
    }
    // Carrying starts at h1, the one limb the loop can leave above 26 bits.
    uint32_t c = h1 >> 26;
    h1 &= kMask, h2 += c, c = h2 >> 26, h2 &= kMask, h3 += c, c = h3 >> 26, h3 &= kMask;
    h4 += c, c = h4 >> 26, h4 &= kMask, h0 += c * 5, c = h0 >> 26, h0 &= kMask, h1 += c;
    // h - p when h >= p (2^130 - 5), chosen without a branch.
    uint32_t g0 = h0 + 5;
    c = g0 >> 26, g0 &= kMask;
    uint32_t g1 = h1 + c;
    c = g1 >> 26, g1 &= kMask;
    uint32_t g2 = h2 + c;
    c = g2 >> 26, g2 &= kMask;
    uint32_t g3 = h3 + c;
    c = g3 >> 26, g3 &= kMask;
    uint32_t g4 = h4 + c - (1u << 26);
    // g is h + 5 - 2^130, that is h - p. If h is below p, the subtraction wraps and sets bit 31 of
    // g4, so keep is 1 - 1 = 0 and h stays; otherwise keep is 0 - 1, all ones, and g is taken.
    uint32_t keep = (g4 >> 31) - 1;  // all ones when h >= p
    g0 &= keep, g1 &= keep, g2 &= keep, g3 &= keep, g4 &= keep;
    keep = ~keep;
    h0 = (h0 & keep) | g0, h1 = (h1 & keep) | g1, h2 = (h2 & keep) | g2, h3 = (h3 & keep) | g3;
    h4 = (h4 & keep) | g4;
    // Packs five 26-bit limbs into four 32-bit words: w0 takes the low 6 bits of h1 and w1 starts
    // with the rest. Bits 128 and up fall away, as the tag is taken modulo 2^128.
    const uint32_t w0 = h0 | (h1 << 26), w1 = (h1 >> 6) | (h2 << 20), w2 = (h2 >> 12) | (h3 << 14),
                   w3 = (h3 >> 18) | (h4 << 8);
    // The upper half of `f` carries into the next word; the carry out of the last word is dropped.
    uint64_t f = uint64_t(w0) + Load32(key + 16);
    Store32(tag, uint32_t(f));
    f = uint64_t(w1) + Load32(key + 20) + (f >> 32);
    Store32(tag + 4, uint32_t(f));
    f = uint64_t(w2) + Load32(key + 24) + (f >> 32);
    Store32(tag + 8, uint32_t(f));
    f = uint64_t(w3) + Load32(key + 28) + (f >> 32);
    Store32(tag + 12, uint32_t(f));
}

// The stream's first 32 bytes are the one-time key of the tag; the message is XORed from byte 32.
std::string Crypt(std::string_view text, const Nonce& nonce, const Key& key, uint8_t oneTime[32]) {
    // The 32 leading zeros come out of the XOR as the bare stream, which is the one-time key.
    // Callers must wipe `oneTime` after use.
    std::string buffer(32 + text.size(), '\0');
    std::memcpy(buffer.data() + 32, text.data(), text.size());
    Stream(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size(), nonce, key);
    std::memcpy(oneTime, buffer.data(), 32);
    std::string out = buffer.substr(32);
    Wipe(buffer.data(), buffer.size());
    return out;
}

// Low byte first: 300 becomes 2C 01 00 00. Four bytes hold lengths below 2^32.
void PutLength(std::string& out, size_t length) {
    for (int i = 0; i < 4; ++i) out += char((length >> (8 * i)) & 0xff);
}

// Needs `at` <= in.size(), or the subtraction wraps. The length is compared with what remains, so
// no sum can overflow. On failure `at` may already have moved, so the caller must stop reading.
bool GetLength(const std::string& in, size_t& at, size_t& length) {
    if (in.size() - at < 4) return false;
    length = 0;
    for (int i = 0; i < 4; ++i) length |= size_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return length <= in.size() - at;
}
}  // namespace

void Wipe(void* data, size_t size) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size--) *p++ = 0;
}

std::string Seal(std::string_view message, const Nonce& nonce, const Key& key) {
    uint8_t oneTime[32];
    std::string cipher = Crypt(message, nonce, key, oneTime);
    uint8_t tag[16];
    Poly1305(tag, reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(), oneTime);
    Wipe(oneTime, sizeof oneTime);
    return std::string(reinterpret_cast<const char*>(tag), sizeof tag) + cipher;
}

std::optional<std::string> Open(std::string_view box, const Nonce& nonce, const Key& key) {
    if (box.size() < kTagBytes) return std::nullopt;
    const std::string_view cipher = box.substr(kTagBytes);
    uint8_t oneTime[32];
    // Decrypted before the tag is checked, because one stream run yields both tag key and text; a
    // mismatch must therefore wipe `clear`.
    std::string clear = Crypt(cipher, nonce, key, oneTime);
    uint8_t tag[16];
    Poly1305(tag, reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(), oneTime);
    Wipe(oneTime, sizeof oneTime);
    uint8_t diff = 0;  // compared in constant time
    // Differences are gathered over the whole tag with no early exit, so the time taken does not
    // show how many bytes matched.
    for (size_t i = 0; i < kTagBytes; ++i) diff |= uint8_t(tag[i] ^ uint8_t(box[i]));
    if (diff != 0) {
        Wipe(clear.data(), clear.size());
        return std::nullopt;
    }
    return clear;
}

std::string SealStore(const Secrets& secrets, const Nonce& nonce, const Key& key) {
    std::string clear;
    for (const auto& [name, secret] : secrets) {
        PutLength(clear, name.size());
        clear += name;
        PutLength(clear, secret.size());
        clear += secret;
    }
    std::string out(kMagic, sizeof kMagic);
    // The nonce is stored unencrypted because OpenStore needs it before it can decrypt.
    out.append(reinterpret_cast<const char*>(nonce.data()), nonce.size());
    out += Seal(clear, nonce, key);
    Wipe(clear.data(), clear.size());
    return out;
}

std::optional<Secrets> OpenStore(std::string_view file, const Key& key) {
    constexpr size_t kHeader = sizeof kMagic + kNonceBytes;
    // The header is 4 + 24 = 28 bytes, so the smallest store, one with no secrets, has 44. The
    // size is tested first so that the reads below stay inside the file.
    if (file.size() < kHeader + kTagBytes || file.size() > kMaxStoreBytes ||
        std::memcmp(file.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    Nonce nonce;
    std::memcpy(nonce.data(), file.data() + sizeof kMagic, kNonceBytes);
    auto clear = Open(file.substr(kHeader), nonce, key);
    if (!clear) return std::nullopt;
    Secrets secrets;
    size_t at = 0, length = 0;
    bool ok = true;
    // A pass must read a full name and secret; a cut pair or leftover bytes refuse the whole
    // store. If a name repeats, the later secret wins.
    while (ok && at < clear->size()) {
        std::string name;
        ok = GetLength(*clear, at, length);
        if (ok) name = clear->substr(at, length), at += length;
        ok = ok && GetLength(*clear, at, length);
        if (ok) secrets[name] = clear->substr(at, length), at += length;
    }
    // Wiped before `ok` is tested, so a malformed store is cleared too.
    Wipe(clear->data(), clear->size());
    if (!ok) return std::nullopt;
    return secrets;
}

}  // namespace engine::secretbox
