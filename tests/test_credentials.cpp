// The protected credential store: round trips, file permissions, nothing in clear on disk,
// and damaged data reading as absent.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/credentials.h"
#include "platform/device.h"
#include "platform/log.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Runs the credential store against a fresh temporary directory per test, which SetUp hands to
// Device before a test makes its first store call. The tests save, load and remove entries through
// Credentials, then search the raw files and the log for traces of the secret. The damage test
// also edits those files between a save and a load. This constant is the text searched for, so
// finding it in a file or log line means it leaked.
const std::string kSecret = "s3cr3t-Quorvane-7731";

// Members are public because the damage functions reach them through a CredentialsTest reference,
// which protected access would refuse even inside a derived test.
class CredentialsTest : public ::testing::Test {
public:
    void SetUp() override {
        char pattern[] = "/tmp/qv_credentials_XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern must be a writable array and
        // dir_ is set only afterwards.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        Device::SetPrivateFilesDir(dir_);
        Log::Clear();
    }
    void TearDown() override {
        Device::SetPrivateFilesDir("");
        // With an error_code, remove_all reports a failed delete without throwing out of the
        // teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string Read(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the caller's next load.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string dir_;
};

TEST_F(CredentialsTest, RoundTripOverwriteAndRemove) {
    EXPECT_FALSE(Credentials::Load("Secret").has_value());
    // The length of 4 keeps the bytes after the embedded zero; without it the string would be just
    // "a".
    std::string binary("a\0b\xff", 4);
    ASSERT_TRUE(Credentials::Save("Secret", "first"));
    ASSERT_TRUE(Credentials::Save("Secret", kSecret));
    ASSERT_TRUE(Credentials::Save("Other", binary));
    EXPECT_EQ(Credentials::Load("Secret"), kSecret);
    EXPECT_EQ(Credentials::Load("Other"), binary);
    EXPECT_FALSE(Credentials::Load("Nobody").has_value());

    ASSERT_TRUE(Credentials::Remove("Secret"));
    EXPECT_FALSE(Credentials::Load("Secret").has_value());
    EXPECT_EQ(Credentials::Load("Other"), binary);
    EXPECT_TRUE(Credentials::Remove("Nobody"));
}

TEST_F(CredentialsTest, FilesAreUserOnlyAndHoldNoClearSecret) {
    ASSERT_TRUE(Credentials::Save("Secret", kSecret));
    ASSERT_TRUE(Credentials::Save("Secret", kSecret));  // a second write through the temp file
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        ++files;
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        EXPECT_EQ(Read(entry.path().filename().string()).find(kSecret), std::string::npos) << entry.path();
    }
    EXPECT_EQ(files, 2);  // the key and the store, no temporary left behind
    for (const auto& line : Log::Lines()) EXPECT_EQ(line.text.find(kSecret), std::string::npos);
}

TEST_F(CredentialsTest, DamagedStoreReadsAbsentWithAWarning) {
    struct Case {
        const char* what;
        void (*damage)(CredentialsTest&);
    } cases[] = {
        {"flipped byte", [](CredentialsTest& t) {
             std::string s = t.Read("credentials.dat");
             // Flips a single bit and keeps the file's length, so the size alone gives nothing
             // away.
             s[s.size() - 3] ^= 0x40;
             t.Write("credentials.dat", s);
         }},
        {"truncated", [](CredentialsTest& t) { t.Write("credentials.dat", t.Read("credentials.dat").substr(0, 20)); }},
        {"other key", [](CredentialsTest& t) { t.Write("credentials.key", std::string(32, 'k')); }},
        {"key gone", [](CredentialsTest& t) { fs::remove(t.dir_ + "/credentials.key"); }},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Credentials::Save("Secret", kSecret)) << c.what;
        c.damage(*this);
        // Cleared after the save and the damage, so a line found below comes from the load.
        Log::Clear();
        EXPECT_FALSE(Credentials::Load("Secret").has_value()) << c.what;
        EXPECT_FALSE(Log::Lines().empty()) << c.what;
        for (const auto& line : Log::Lines()) EXPECT_EQ(line.text.find(kSecret), std::string::npos) << c.what;
        // The store heals on the next write.
        ASSERT_TRUE(Credentials::Save("Secret", "fresh")) << c.what;
        EXPECT_EQ(Credentials::Load("Secret"), "fresh") << c.what;
    }
}

}  // namespace
