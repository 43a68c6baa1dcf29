// The portable seal of the browser's credential store against libsodium, which seals the
// desktop's: the same bytes for every length around the block sizes, forgeries refused, and
// a store file written by either side opened by the other.
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/credentials.h"
#include "platform/device.h"
#include "platform/secretbox.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Holds the secretbox functions to libsodium's output, then to refusing altered input, then to
// sharing a store with Credentials. Keys and nonces come fresh from libsodium's random generator.
// The store test works through real files: Credentials writes them into a temporary folder set up
// by the fixture, OpenStore reads them with the key found there, and SealStore writes a new file
// that Credentials must load.
template <size_t N>
std::array<uint8_t, N> RandomBytes() {
    std::array<uint8_t, N> a;
    randombytes_buf(a.data(), a.size());
    return a;
}

// Binary mode and the stream buffer iterator keep each byte, blanks and line ends included. A file
// that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Secretbox, SealsAsLibsodiumDoesAtEveryLength) {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    ASSERT_GE(sodium_init(), 0);
    // Poly1305 takes 16-byte blocks and Salsa20 makes 64-byte ones. The first 32 keystream bytes
    // become the Poly1305 key, so the message first crosses a keystream block at 32 bytes.
    for (size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000, 4099}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(::testing::Message() << length << " bytes, round " << round);
            const auto key = RandomBytes<secretbox::kKeyBytes>();
            const auto nonce = RandomBytes<secretbox::kNonceBytes>();
            std::string message(length, '\0');
            randombytes_buf(message.data(), message.size());
            if (round == 3) message.assign(length, '\xff');  // every limb at its highest

            // The output is the 16-byte tag followed by the ciphertext, so 17 bytes of message
            // seal to 33.
            std::string expected(length + crypto_secretbox_MACBYTES, '\0');
            crypto_secretbox_easy(reinterpret_cast<unsigned char*>(expected.data()),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size(), nonce.data(),
                                  key.data());
            const std::string sealed = secretbox::Seal(message, nonce, key);
            ASSERT_EQ(sealed, expected);
            auto opened = secretbox::Open(sealed, nonce, key);
            ASSERT_TRUE(opened);
            EXPECT_EQ(*opened, message);
        }
    }
}

TEST(Secretbox, RefusesEveryForgery) {
    const auto key = RandomBytes<secretbox::kKeyBytes>();
    const auto nonce = RandomBytes<secretbox::kNonceBytes>();
    const std::string sealed = secretbox::Seal("the device secret", nonce, key);
    // The 17-byte text seals to 33 bytes, so the loop flips a bit in each byte of the tag and of
    // the ciphertext in turn.
    for (size_t i = 0; i < sealed.size(); ++i) {
        std::string forged = sealed;
        forged[i] = char(forged[i] ^ 0x01);
        EXPECT_FALSE(secretbox::Open(forged, nonce, key)) << "byte " << i;
    }
    auto otherKey = key;
    otherKey[0] ^= 1;
    EXPECT_FALSE(secretbox::Open(sealed, nonce, otherKey));
    // One byte short of a tag: the length must be checked before the tag's size is taken off it.
    EXPECT_FALSE(secretbox::Open(sealed.substr(0, 15), nonce, key));
    EXPECT_FALSE(secretbox::Open(sealed.substr(0, sealed.size() - 1), nonce, key));
}

// Both stores keep their key in "credentials.key" and the sealed secrets in "credentials.dat".
class SecretboxStore : public ::testing::Test {
public:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/qv_secretbox_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Device::SetPrivateFilesDir(dir_);
    }
    void TearDown() override {
        Device::SetPrivateFilesDir("");
        std::error_code ec;
        // With an error code, a failed removal does not throw out of the teardown.
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(SecretboxStore, TheDesktopsStoreOpensHereAndTheOtherWayRound) {
    ASSERT_TRUE(Credentials::Save("DeviceSecret", "s3cr3t-7731"));
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once.
    ASSERT_TRUE(Credentials::Save("Other", std::string("\0x\xff", 3)));
    const std::string keyBytes = ReadFile(dir_ + "/credentials.key");
    // Also guards the copy below, which would run past the key's array if the file were longer.
    ASSERT_EQ(keyBytes.size(), secretbox::kKeyBytes);
    secretbox::Key key;
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());

    auto secrets = secretbox::OpenStore(ReadFile(dir_ + "/credentials.dat"), key);
    ASSERT_TRUE(secrets);
    EXPECT_EQ(secrets->at("DeviceSecret"), "s3cr3t-7731");
    EXPECT_EQ(secrets->at("Other"), std::string("\0x\xff", 3));

    (*secrets)["DeviceSecret"] = "sealed-by-the-browser";
    // A new nonce for each sealing, since reusing one with the same key would repeat the
    // keystream. OpenStore is given only the file and the key, so the nonce travels in the file.
    const std::string file = secretbox::SealStore(*secrets, RandomBytes<secretbox::kNonceBytes>(), key);
    // The temporary stream is closed at the end of this statement, so the load below sees the
    // complete file.
    std::ofstream(dir_ + "/credentials.dat", std::ios::binary | std::ios::trunc) << file;
    EXPECT_EQ(Credentials::Load("DeviceSecret").value_or("<none>"), "sealed-by-the-browser");
    EXPECT_EQ(file.find("sealed-by-the-browser"), std::string::npos);

    std::string cut = file.substr(0, file.size() - 1), badMagic = file;
    badMagic[3] = '2';
    EXPECT_FALSE(secretbox::OpenStore(cut, key));
    EXPECT_FALSE(secretbox::OpenStore(badMagic, key));
    EXPECT_FALSE(secretbox::OpenStore("", key));
}

}  // namespace
