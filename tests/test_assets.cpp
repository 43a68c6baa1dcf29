// The pictures, sounds and fonts made for the game at build time: every vector source came out
// in its resolution variants at the right sizes, every picture the game asks for by name
// exists, every clip is a playable, audible WAV of a sensible length, and the listed fonts are
// real font files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// kArt holds the SVG sources, while the two folders below hold what the build made from its
// inputs. The build has to define both macros as string literals.
const fs::path kArt = QV_ART_DIR;
const fs::path kPictures = fs::path(QV_GENERATED_DIR) / "pictures";
const fs::path kSounds = fs::path(QV_GENERATED_DIR) / "sounds";

struct Size {
    int w = 0, h = 0;
    bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};

// Reads in binary mode so that offsets match the bytes on disk. A file that cannot be opened gives
// an empty string, which the callers then reject by its length or missing markers.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The highest byte is widened before its shift, because a byte of 0x80 or more moved up 24 bits
// would not fit a signed int. The little-endian pair mirrors this: the bytes 44 AC 00 00 read as
// 44100.
uint32_t Be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The pixel size from a PNG's signature and IHDR chunk; none when the file is not a PNG.
std::optional<Size> PngSize(const fs::path& p) {
    std::string bytes = ReadAll(p);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length test comes first, since the other tests read at fixed offsets. 33 bytes are the 8
    // of the signature plus a whole IHDR chunk: 4 length, 4 type, 13 data and 4 checksum.
    if (bytes.size() < 33 || !std::equal(kSignature, kSignature + 8, b) || bytes.compare(12, 4, "IHDR") != 0)
        return std::nullopt;
    // The width starts after the signature, chunk length and chunk type (8 + 4 + 4 = 16), and the
    // height follows 4 bytes later.
    return Size{int(Be32(b + 16)), int(Be32(b + 20))};
}

// The plain size an SVG source declares on its root element (whole pixels).
std::optional<Size> SvgSize(const fs::path& p) {
    std::string text = ReadAll(p);
    size_t open = text.find("<svg");
    // When no root tag is found, close takes over npos from open, so the single check below covers
    // both a missing tag and an unclosed one.
    size_t close = open == std::string::npos ? open : text.find('>', open);
    if (close == std::string::npos) return std::nullopt;
    std::string tag = text.substr(open, close - open);
    auto attribute = [&](const std::string& name) -> std::optional<int> {
        // The leading space keeps "width" from matching inside "stroke-width". The value starts
        // past that space, the equals sign and the quote, hence the name's length plus 3 below.
        size_t at = tag.find(" " + name + "=\"");
        if (at == std::string::npos) return std::nullopt;
        size_t start = at + name.size() + 3, end = tag.find('"', start);
        std::string digits = tag.substr(start, end - start);
        // Values such as "64px", "12.5" or "100%" count as undeclared, so stoi is given digits
        // only.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return std::stoi(digits);
    };
    auto w = attribute("width"), h = attribute("height");
    if (!w || !h) return std::nullopt;
    return Size{*w, *h};
}

// Every SVG source, as picture names relative to the art folder ("Localization/French/Logo").
std::vector<std::string> ArtNames() {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(kArt))
        if (e.is_regular_file() && e.path().extension() == ".svg")
            names.push_back(fs::relative(e.path(), kArt).replace_extension().generic_string());
    // Directory iteration has no fixed order, so sorting keeps the order of failures the same from
    // run to run.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Describe(const std::optional<Size>& s) {
    return s ? std::to_string(s->w) + "x" + std::to_string(s->h) : std::string("missing or not a PNG");
}

TEST(Pictures, EverySourceCameOutInItsVariantsAtOneTwoAndFourTimesItsSize) {
    std::vector<std::string> names = ArtNames();
    // With a wrong or empty folder the loop would check nothing and the test would pass, so a
    // minimum count is required first.
    ASSERT_GT(names.size(), 100u) << "the art folder looks empty: " << kArt;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::optional<Size> declared = SvgSize(kArt / (name + ".svg"));
        ASSERT_TRUE(declared) << "the SVG must declare a whole-pixel width and height";
        ASSERT_GT(declared->w, 0);
        ASSERT_GT(declared->h, 0);
        // A name that already carries its suffix is asked for by that exact name: one file.
        std::vector<std::pair<std::string, int>> variants = {{"", 1}};
        // Only the file name is searched for '@', not its folders. A 100x50 "Logo" must give
        // 100x50, 200x100 and 400x200, whereas "Splash@4x" keeps the single entry with factor 1.
        if (fs::path(name).filename().string().find('@') == std::string::npos)
            variants = {{"", 1}, {"@2x", 2}, {"@2x~ipad", 4}};
        for (const auto& [suffix, factor] : variants) {
            std::optional<Size> got = PngSize(kPictures / (name + suffix + ".png"));
            Size want{declared->w * factor, declared->h * factor};
            EXPECT_TRUE(got && *got == want)
                << name + suffix << ".png is " << Describe(got) << ", expected " << want.w << "x" << want.h;
        }
    }
}

// A localized picture only replaces a general one, in a language the game offers.
TEST(Pictures, LocalizedPicturesHaveAGeneralPictureAndASupportedLanguage) {
    // English is absent because the general pictures serve it. The other names must match the
    // folder names under Localization exactly.
    const std::set<std::string> languages = {"Spanish", "French", "Chinese"};
    int localized = 0;
    for (const std::string& name : ArtNames()) {
        fs::path p(name);
        if (p.begin() == p.end() || *p.begin() != "Localization") continue;
        ++localized;
        SCOPED_TRACE(name);
        // Splits the name at its folders, so "Localization/French/Logo" becomes three parts. The
        // count is asserted because the next checks index parts 1 and 2.
        std::vector<std::string> parts(p.begin(), p.end());
        ASSERT_EQ(parts.size(), 3u) << "expected Localization/<Language>/<picture>";
        EXPECT_TRUE(languages.count(parts[1])) << parts[1] << " is not a language of the game";
        // The general picture must lie directly in the art folder under the same file name,
        // including any '@' suffix.
        EXPECT_TRUE(fs::exists(kArt / (parts[2] + ".svg"))) << "no general picture for " << parts[2];
    }
    // Fails if the folder was moved or renamed and the loop therefore skipped every picture.
    EXPECT_GT(localized, 0);
}

TEST(Pictures, EveryPictureTheGameAsksForByNameExists) {
    std::vector<std::string> names = {
        "HUDWind", "MissArrow", "Countdown1", "Countdown2", "Countdown3", "LoadingWheel", "Fade", "Dark",
        "Splash@4x", "SplashLoadingBar@2x~ipad", "SplashLoadingBarFill@2x~ipad", "Logo",
        "Ball0", "Ball1", "Ball2", "Ball3", "Ball4", "BallGalaxy",
        "EquipmentLaces", "EquipmentGrip", "EquipmentCore"};
    // These are the numbers 0 to 17 that the achievement table uses as TrophyImage, so a new
    // achievement needs a picture and a higher limit here.
    for (int i = 0; i < 18; ++i) names.push_back("Achievements" + std::to_string(i));
    for (int i = 0; i < 6; ++i) names.push_back("Trail" + std::to_string(i));
    for (const char* club : {"Anvils", "Bison", "Comets", "Dragons", "Eagles", "Foxes", "Gators", "Hornets",
                             "Ironclads", "Jaguars", "Knights", "Lumberjacks", "Mariners", "Nighthawks",
                             "Outlaws", "Pioneers"})
        names.push_back(std::string("Season") + club);
    // Only existence and a valid PNG header are checked here; pixel sizes are compared in the
    // variants test.
    for (const std::string& name : names)
        EXPECT_TRUE(PngSize(kPictures / (name + ".png"))) << name << ".png was not generated";
}

// One clip's header facts and 16-bit samples.
struct Wav {
    // The samples are filled as signed 16-bit values whatever bits says, so a caller must check
    // format and bits before relying on them.
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
};

std::optional<Wav> ReadWav(const fs::path& p) {
    std::string bytes = ReadAll(p);
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
    if (Le32(b + 4) + 8 != bytes.size()) return std::nullopt;  // RIFF size must match the file
    Wav wav;
    bool haveFormat = false;
    // Walks the chunks, each an 4-byte id and a 4-byte size before its content. Unknown chunks are
    // stepped over, and the walk ends at the first data chunk that follows a format chunk.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id = bytes.substr(at, 4);
        uint32_t size = Le32(b + at + 4);
        // A chunk that claims more bytes than the file has left makes the clip malformed; this
        // must be tested before any of its content is read.
        if (at + 8 + size > bytes.size()) return std::nullopt;
        // The fields used lie within the first 16 bytes of content, so longer format chunks are
        // accepted as well.
        if (id == "fmt " && size >= 16) {
            wav.format = Le16(b + at + 8);
            wav.channels = Le16(b + at + 10);
            wav.rate = Le32(b + at + 12);
            wav.bits = Le16(b + at + 22);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            if (size % 2) return std::nullopt;
            wav.samples.resize(size / 2);
            for (size_t i = 0; i < wav.samples.size(); ++i) wav.samples[i] = int16_t(Le16(b + at + 8 + 2 * i));
            return wav;
        }
        // RIFF pads chunks of odd size with one byte: a size of 5 advances by 8 + 5 + 1 = 14.
        // Without the padding the next id would be read one byte early.
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

struct ClipCase {
    const char* name;
    double minSeconds, maxSeconds;
    bool loops;
};

// The clips the scene plays. Loops must run on from their last sample into their first.
const ClipCase kClips[] = {
    {"Kick1", 0.15, 1.0, false},      {"Kick2", 0.15, 1.0, false},      {"Kick3", 0.15, 1.0, false},
    {"BeepLow", 0.08, 0.6, false},    {"BeepHigh", 0.15, 1.0, false},   {"CrowdLoop", 4, 20, true},
    {"CrowdCheer", 1.5, 6, false},    {"CrowdBoo", 1.0, 5, false},      {"Fireworks1", 1.0, 5, false},
    {"Fireworks2", 1.0, 5, false},    {"Fireworks3", 1.0, 5, false},    {"FireLight", 0.4, 3, false},
    {"PostHit", 0.4, 3, false},       {"Coins", 0.2, 2, false},         {"Tap", 0.02, 0.2, false},
    {"Back", 0.1, 1, false},          {"MenuMusic", 12, 24, true},
};

TEST(Sounds, EveryClipIsAnAudibleMonoWavOfASaneLength) {
    for (const ClipCase& c : kClips) {
        SCOPED_TRACE(c.name);
        std::optional<Wav> wav = ReadWav(kSounds / (std::string(c.name) + ".wav"));
        ASSERT_TRUE(wav) << "missing or malformed WAV";
        EXPECT_EQ(wav->format, 1);  // PCM
        EXPECT_EQ(wav->channels, 1);
        EXPECT_EQ(wav->rate, 44100u);
        EXPECT_EQ(wav->bits, 16);
        // Divides by the expected rate, not the one in the header; a different rate is already
        // reported above.
        double seconds = double(wav->samples.size()) / 44100.0;
        EXPECT_GE(seconds, c.minSeconds);
        EXPECT_LE(seconds, c.maxSeconds);

        // One pass gathers the sum of squares for loudness, the largest level, and the total
        // change between neighbouring samples, which the loop check needs.
        double sum = 0, peak = 0, step = 0;
        for (size_t i = 0; i < wav->samples.size(); ++i) {
            // Scales samples to the range from -1 up to just below 1, so the limits below are
            // fractions of full scale.
            double v = wav->samples[i] / 32768.0;
            sum += v * v;
            peak = std::max(peak, std::abs(v));
            if (i) step += std::abs(v - wav->samples[i - 1] / 32768.0);
        }
        double rms = std::sqrt(sum / double(wav->samples.size()));
        EXPECT_GT(rms, 0.02) << "too quiet to hear";
        EXPECT_LT(peak, 0.99) << "clipped";

        double first = wav->samples.front() / 32768.0, last = wav->samples.back() / 32768.0;
        if (c.loops) {
            // The jump from last sample to first may be up to four times the clip's average step,
            // plus a small allowance for very smooth clips. With an average step of 0.01 the limit
            // is 0.042. There is one step fewer than there are samples.
            double meanStep = step / double(wav->samples.size() - 1);
            EXPECT_LE(std::abs(last - first), 4 * meanStep + 0.002) << "the loop clicks where it wraps round";
        } else {
            // A clip played once starts from silence and ends in it, so both end samples must stay
            // within about 327 of 32768.
            EXPECT_LT(std::abs(first), 0.01) << "the clip starts with a click";
            EXPECT_LT(std::abs(last), 0.01) << "the clip ends with a click";
        }
    }
}

TEST(Sounds, TheBuildMakesExactlyTheClipsTheGamePlays) {
    std::set<std::string> expected, made;
    for (const ClipCase& c : kClips) expected.insert(c.name);
    for (const auto& e : fs::directory_iterator(kSounds))
        if (e.path().extension() == ".wav") made.insert(e.path().stem().string());
    // Comparing whole sets catches a missing clip and a surplus one alike, so adding or removing a
    // sound means changing kClips too.
    EXPECT_EQ(made, expected);
}

TEST(Fonts, EveryListedFontIsARealFontFile) {
    std::ifstream list(fs::path(QV_ASSETS_DIR) / "fonts.txt");
    ASSERT_TRUE(list) << "assets/fonts.txt is missing";
    std::map<std::string, std::string> roles;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string role, file, package;
        // Fields are separated by white space, so a font path containing a space would be split
        // and its remainder taken for the package.
        ASSERT_TRUE(fields >> role >> file >> package) << "expected: role file package, got: " << line;
        roles[role] = file;
        SCOPED_TRACE(file);
        // The path is opened as listed, not relative to the assets folder. A missing file reads as
        // empty, and substr from 0 is still valid then, leaving the length check to report it.
        std::string head = ReadAll(file).substr(0, 4);
        ASSERT_EQ(head.size(), 4u) << "not installed (Debian package " << package << ")";
        // The length 4 is passed explicitly because the literal begins with a zero byte, where a
        // plain C string would end at once.
        bool trueType = head == std::string("\0\1\0\0", 4) || head == "ttcf" || head == "OTTO" || head == "true";
        EXPECT_TRUE(trueType) << "not a TrueType or OpenType font";
    }
    // Checked after the whole list is read, so the roles may come in any order and further roles
    // are allowed.
    for (const char* role : {"Regular", "Bold", "Chinese"}) EXPECT_TRUE(roles.count(role)) << "no " << role << " font";
}

}  // namespace
