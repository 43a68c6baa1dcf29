// The links that leave the game, as the URL opener receives them: the store rating, the two
// share pages, e-mail and text messages, the storefront designation, the more-apps panel in
// both menu modes, and what hostile texts (a player's or an opponent's name) can do to a link.
#include <gtest/gtest.h>

#include "framework_fixture.h"
#include "game_state.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "launch/app.h"
#include "match/game.h"
#include "platform/links.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "platform/widgets.h"
#include "services/protocol.h"

namespace fs = std::filesystem;

namespace {

const std::string kGoogle = "https://play.google.com/store/apps/details?id=";
const std::string kAmazon = "amzn://apps/android?p=";

// Records the URLs handed to the opener, and the messages the links send to the framework.
struct Opened {
    std::vector<std::string> urls;
    Opened() {
        engine::Links::SetRecorder([this](const std::string& url) { urls.push_back(url); });
    }
    // Afterwards links are only logged, as the headless runtime does: no test opens a browser.
    ~Opened() {
        engine::Links::SetRecorder([](const std::string& url) { engine::Log::Info("Opened URL: " + url); });
    }
    std::vector<std::string> Take() { return std::exchange(urls, {}); }
};

class LinkSpy : public engine::Script {
public:
    const char* TypeName() const override { return "LinkSpy"; }
    const engine::MessageTable& Messages() const override {
        static const auto table = engine::MessagesOf<LinkSpy>()
                                      .On("RatedApp", &LinkSpy::Rated)
                                      .On("RatingPopupDismissed", &LinkSpy::Dismissed)
                                      .On("ShareCompleted", &LinkSpy::Shared)
                                      .On("LoginSubmitted", &LinkSpy::LoggedIn)
                                      .Build();
        return table;
    }
    void Rated() { events.push_back("rated"); }
    void Dismissed(bool rate) { events.push_back(rate ? "dismissed rate" : "dismissed no"); }
    void Shared() { events.push_back("shared"); }
    void LoggedIn() { events.push_back("login"); }
    std::vector<std::string> events;
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

// The query of a URL split into its parameters; what stands before "?" in `head`.
struct SplitURL {
    std::string head;
    std::vector<std::pair<std::string, std::string>> params;
    bool hasFragment = false;
};
SplitURL Split(const std::string& url) {
    SplitURL s;
    s.hasFragment = url.find('#') != std::string::npos;
    size_t q = url.find('?');
    s.head = url.substr(0, q);
    if (q == std::string::npos) return s;
    for (const std::string& part : engine::text::Split(url.substr(q + 1), '&')) {
        size_t eq = part.find('=');
        s.params.push_back({part.substr(0, eq), eq == std::string::npos ? "" : part.substr(eq + 1)});
    }
    return s;
}

// Texts a player could choose as a name, or another player could send as theirs.
const std::vector<std::string> kHostileNames = {
    "Bob&u=https://evil.example/#top",
    "a?b=c;d:e/f\\g",
    "~~%0a%zz+50%",
    "x\ny\rz\tq",
    "\"><script>alert(1)</script>",
    "J\xC3\xBCrgen \xE2\x98\x83 o'neil",
    "sms:?body=&subject=",
    " leading and trailing ",
};

// What the other app reads of a text escaped with NEscapeURL: the text without its "~".
std::string WithoutTilde(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '~') out += c;
    return out;
}

// The storefront designation as a resource of a temporary assets folder.
class StorefrontFolder {
public:
    explicit StorefrontFolder(const std::optional<std::string>& text) {
        dir_ = fs::temp_directory_path() / ("qv-links-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "Tarvolin");
        if (text) std::ofstream(dir_ / "Tarvolin" / "AndroidStorefront.txt") << *text;
        previous_ = engine::Resources::Root();
        engine::Resources::SetRoot(dir_.string());
    }
    ~StorefrontFolder() {
        engine::Resources::SetRoot(previous_);
        fs::remove_all(dir_);
    }

private:
    fs::path dir_;
    std::string previous_;
};

class LinksWithoutScene : public ::testing::Test {
protected:
    void SetUp() override {
        game_state::Reset();
        App::Initialize();
    }
    void TearDown() override { Menus::ResetForTests(); }
    static void UseStorefront(Menus::AndroidStorefronts s) {
        Menus::RetainedAndroidStorefront = s;
        Menus::AndroidStorefrontRead = true;
    }
    Opened opened;
};

TEST_F(LinksWithoutScene, EscapingIsTheRequestEscapingWithBlanksAsPercentTwenty) {
    struct Case {
        std::string in, escaped;
    } cases[] = {
        {"a~b c+d", "ab%20c%2bd"},
        {"", ""},
        {"~", ""},
        {"I beat Bob!", "I%20beat%20Bob%21"},
        {"a&b=c#d?e", "a%26b%3dc%23d%3fe"},
        {"line\nbreak", "line%0abreak"},
        {"100%", "100%25"},
        {"J\xC3\xBCrgen", "J%c3%bcrgen"},
    };
    for (const Case& c : cases) EXPECT_EQ(Menus::NEscapeURL(c.in), c.escaped) << c.in;
    struct Back {
        std::string in, out;
    } backs[] = {
        {"a%20b+c", "a b c"},
        {"", ""},
        {"%41%2b%2B", "A++"},
        {"broken%zz%4", "broken%zz%4"},  // a broken sequence stays as it is
    };
    for (const Back& b : backs) EXPECT_EQ(Menus::NUnEscapeURL(b.in), b.out) << b.in;
    // Every hostile text comes back as it was, less its "~".
    for (const std::string& name : kHostileNames) {
        EXPECT_EQ(Menus::NUnEscapeURL(Menus::NEscapeURL(name)), WithoutTilde(name)) << name;
        EXPECT_EQ(Menus::NEscapeURL(name).find_first_of("&=?#;/ +\n"), std::string::npos) << name;
    }
}

TEST_F(LinksWithoutScene, StorefrontComesFromItsResource) {
    struct Case {
        const char* what;
        std::optional<std::string> text;
        Menus::AndroidStorefronts expected;
        const char* logged;
    } cases[] = {
        {"Google", "Google", Menus::AndroidStorefronts::Google, nullptr},
        {"Amazon with a line break", "Amazon\n", Menus::AndroidStorefronts::Amazon, nullptr},
        {"missing", std::nullopt, Menus::AndroidStorefronts::Google,
         "Missing Android storefront designation file. Run Tarvolin -> Set Up Platform"},
        {"no store's name", "Apple", Menus::AndroidStorefronts::Google, "names no storefront"},
    };
    for (const Case& c : cases) {
        Menus::ResetForTests();
        engine::Log::Clear();
        StorefrontFolder folder(c.text);
        EXPECT_EQ(Menus::AndroidStorefront(), c.expected) << c.what;
        EXPECT_EQ(Menus::OnGoogleStorefront(), c.expected == Menus::AndroidStorefronts::Google) << c.what;
        if (c.logged) EXPECT_TRUE(engine::Log::Contains(c.logged)) << c.what;
        // A missing resource is looked for (and its error logged) again at every call; a read
        // one is remembered for the run.
        EXPECT_EQ(Menus::AndroidStorefrontRead, c.text.has_value()) << c.what;
    }
}

TEST_F(LinksWithoutScene, StoreLinksAndRatingOpenTheStorefrontsPages) {
    UseStorefront(Menus::AndroidStorefronts::Google);
    Menus::Menu = nullptr;
    EXPECT_EQ(Menus::GenerateGoogleLink("com.quorvane.hoops"), kGoogle + "com.quorvane.hoops");
    EXPECT_EQ(Menus::GenerateAmazonLink("com.quorvane.hoops"), kAmazon + "com.quorvane.hoops&tag=quorvane-20");
    EXPECT_EQ(Menus::GenerateiOSLink("42"), "https://apps.apple.com/app/id42?at=1010lQrv&ct=FootballQuorvane42");
    EXPECT_EQ(Menus::GenerateAllLinks(),
              "iOS: https://apps.apple.com/app/id" + App::AppleID + "\nGoogle Play: " + kGoogle + App::BundleID +
                  "\nAmazon: https://www.amazon.com/gp/mas/dl/android?p=" + App::BundleID + "&tag=quorvane-20");
    EXPECT_FALSE(Menus::ShowiOSNativeRate());

    App::WindowsStoreBundleID = "9NQRV";
    EXPECT_NE(Menus::GenerateAllLinks().find("\nWindows Store: https://www.microsoft.com/windows/app/9NQRV\nAmazon: "),
              std::string::npos);
    App::WindowsStoreBundleID = "";

    UseStorefront(Menus::AndroidStorefronts::Amazon);
    EXPECT_EQ(Menus::GenerateAllLinks(),
              "\nAmazon: https://www.amazon.com/gp/mas/dl/android?p=" + App::BundleID + "&tag=quorvane-20");
    EXPECT_TRUE(opened.Take().empty());
}

TEST_F(LinksWithoutScene, SharesMailAndTextMessages) {
    UseStorefront(Menus::AndroidStorefronts::Google);
    const std::string page = "https://www.quorvane.com/football-quorvane/";
    Menus::ShareFacebook(page);
    Menus::ShareTwitter("I beat Bob in Football Quorvane! " + page);
    Menus::SendEmail("My code", "Enter ABC234 in the game");
    Menus::SendEmail("Join me", "Code: ABC234", true);
    Menus::SendEmail("Picture", "Look", "shot.png", false);  // no attachments here: nothing sent
    Menus::SendText("hello");
    const std::vector<std::string> expected = {
        "https://www.facebook.com/sharer/sharer.php?u=https%3a%2f%2fwww.quorvane.com%2ffootball-quorvane%2f",
        "https://twitter.com/intent/tweet?text=I%20beat%20Bob%20in%20Football%20Quorvane%21%20"
        "https%3a%2f%2fwww.quorvane.com%2ffootball-quorvane%2f",
        "mailto:?subject=My%20code&body=Enter%20ABC234%20in%20the%20game",
        "mailto:?subject=Join%20me&body=Code%3a%20ABC234\n\n" + Menus::GenerateAllLinks(),
        "sms:?body=hello",
    };
    EXPECT_EQ(opened.Take(), expected);
    EXPECT_TRUE(engine::Log::Contains("Can't send email with attachment on Android"));
}

// Whatever a name holds, the link keeps its address and its one parameter, and the text that
// reaches the other app is the name as it was.
TEST_F(LinksWithoutScene, AHostileTextCannotChangeTheLink) {
    for (const std::string& name : kHostileNames) {
        Menus::ShareTwitter("I beat " + protocol::EscapeURL(name) + " in Football Quorvane!");
        Menus::ShareFacebook(name);
        Menus::SendEmail(name, name);
        const std::vector<std::string> urls = opened.Take();
        ASSERT_EQ(urls.size(), 3u) << name;
        const SplitURL tweet = Split(urls[0]), share = Split(urls[1]), mail = Split(urls[2]);
        EXPECT_EQ(tweet.head, "https://twitter.com/intent/tweet") << name;
        ASSERT_EQ(tweet.params.size(), 1u) << name;
        EXPECT_EQ(tweet.params[0].first, "text");
        EXPECT_EQ(protocol::UnescapeURLOr(*protocol::UnescapeURL(tweet.params[0].second)),
                  "I beat " + WithoutTilde(name) + " in Football Quorvane!");
        EXPECT_EQ(share.head, "https://www.facebook.com/sharer/sharer.php") << name;
        ASSERT_EQ(share.params.size(), 1u) << name;
        EXPECT_EQ(protocol::UnescapeURL(share.params[0].second), name);
        EXPECT_EQ(mail.head, "mailto:") << name;
        ASSERT_EQ(mail.params.size(), 2u) << name;
        EXPECT_EQ(mail.params[0].first, "subject");
        EXPECT_EQ(mail.params[1].first, "body");
        EXPECT_EQ(Menus::NUnEscapeURL(mail.params[1].second), WithoutTilde(name));
        for (const SplitURL* s : {&tweet, &share, &mail}) EXPECT_FALSE(s->hasFragment) << name;
        for (const std::string& url : urls) {
            EXPECT_EQ(engine::Links::ToSystemURL(url), url) << "nothing left for the system to encode: " << name;
            EXPECT_TRUE(engine::Links::IsAllowedURL(url));
        }
    }
}

// ---- in the framework's scenes: the rating question, the name screen, the more-apps panel ----

class LinksInScene : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        App::Initialize();
        savedApps = App::MoreApps;
        pictures = dir / "pictures";
        fs::create_directories(pictures);
        for (const MoreApp& app : App::MoreApps)
            for (const char* variant : {"", "@2x", "@2x~ipad"})
                std::ofstream(pictures / ("More" + app.ImageName + variant + ".png")) << "";
    }
    void TearDown() override {
        opened.reset();
        App::MoreApps = savedApps;
        engine::Links::ClearInstalledAppsForTests();
        FrameworkTest::TearDown();
    }
    // Starts one of the link scenes (0 old UI, 1 new UI) on this storefront.
    void StartLinks(int scene, Menus::AndroidStorefronts store) {
        headless::Options o;
        o.assetsDir = QV_TEST_DATA;
        o.scenes = {"scenes/links_old_ui.json", "scenes/links_new_ui.json"};
        o.dataDir = dir.string();
        o.pictureDirs = {pictures.string()};
        opened.reset();
        runner = std::make_unique<headless::Runner>(o);
        opened = std::make_unique<Opened>();  // after the runner, which sets its own recorder
        Menus::RetainedAndroidStorefront = store;
        Menus::AndroidStorefrontRead = true;
        Run("screen 960 640 160\nstart " + std::to_string(scene) + "\nframes 2\n");
        ASSERT_NE(Menus::Menu, nullptr) << engine::Log::Contains("Scene");
        Listen();
        links = Obj("Camera")->Add<LinkSpy>();
    }
    void Click(engine::Object* o) {
        ASSERT_NE(o, nullptr);
        engine::Button* b = o->Get<engine::Button>();
        ASSERT_NE(b, nullptr) << o->name;
        b->Click();
    }
    std::vector<MoreApp> savedApps;
    fs::path pictures;
    LinkSpy* links = nullptr;
    std::unique_ptr<Opened> opened;
};

TEST_F(LinksInScene, RatingQuestionInBothMenuModes) {
    // Old UI: the "Rate" popup's first button rates, on the Amazon storefront its store app.
    StartLinks(0, Menus::AndroidStorefronts::Amazon);
    Obj("Camera")->SendMessage("RateApp", {}, engine::Receiver::Required);
    EXPECT_EQ(Menus::PopupInstance, "Rate");
    EXPECT_TRUE(Active("PopupTwo"));
    EXPECT_EQ(M().PopupTwo1Text->text, engine::Unicode::ToUpper(Loc::L("Rate")));
    Run("press PopupTwo1\nframes 2\n");
    EXPECT_EQ(opened->Take(), std::vector<std::string>{kAmazon + App::BundleID + "&tag=quorvane-20"});
    EXPECT_EQ(links->Take(), std::vector<std::string>{"rated"});
    EXPECT_FALSE(Active("Popup"));
    runner.reset();
    Menus::ResetForTests();

    // New UI: one yes/no popup whose answer goes to NewRate.
    StartLinks(1, Menus::AndroidStorefronts::Google);
    for (bool yes : {false, true}) {
        M().RateApp();
        ASSERT_TRUE(Active("Popup"));
        EXPECT_EQ(M().PopupUIText->text, Loc::L("RateHead") + " " + Loc::L("RateBody"));
        Click(Obj(yes ? "PopupTwo1" : "PopupTwo2"));
        EXPECT_FALSE(Active("Popup"));
        if (yes) {
            EXPECT_EQ(opened->Take(), std::vector<std::string>{kGoogle + App::BundleID});
            EXPECT_EQ(links->Take(), (std::vector<std::string>{"rated", "dismissed rate"}));
        } else {
            EXPECT_TRUE(opened->Take().empty());
            EXPECT_EQ(links->Take(), std::vector<std::string>{"dismissed no"});
        }
    }
}

// New UI: the name box is found at start; the name is typed, held to four characters at
// least, cleaned by the name filter, submitted and saved.
TEST_F(LinksInScene, NameScreenInTheNewMenus) {
    StartLinks(1, Menus::AndroidStorefronts::Google);
    ASSERT_TRUE(M().LoginMenu) << "bound at start";
    EXPECT_FALSE(Active("Login"));
    Obj("Camera")->SendMessage("Login", {}, engine::Receiver::Required);
    ASSERT_TRUE(Active("Login"));
    const std::string suggested = Saver::Get("PlayerName");
    EXPECT_FALSE(suggested.empty()) << "saved before anything is confirmed";
    EXPECT_EQ(M().LoginInput->text, Menus::KeyboardName(suggested));
    EXPECT_EQ(M().LoginHead->text, engine::Unicode::ToUpper(Loc::L("CHOOSE NAME")));
    EXPECT_EQ(M().LoginInput->characterLimit, M().PlayNameMaxLength);

    M().LoginInput->SetText("Bob");
    EXPECT_EQ(M().LoginError->text, Loc::L("MinCharacters") + ": 4");
    EXPECT_FALSE(M().LoginSubmit->interactable);
    M().LoginInput->SetText("  bobby   o'KICKER!");
    EXPECT_EQ(M().LoginInput->text, "Bobby Okicker");
    EXPECT_EQ(M().LoginError->text, "");
    EXPECT_TRUE(M().LoginSubmit->interactable);
    Click(Obj("LoginSubmit"));
    EXPECT_FALSE(Active("Login"));
    EXPECT_EQ(Menus::PlayerName, "Bobby Okicker");
    EXPECT_EQ(Saver::Get("PlayerName"), "Bobby Okicker");
    EXPECT_EQ(links->Take(), std::vector<std::string>{"login"});

    // Opening it again keeps the chosen name: no new suggestion.
    M().Login();
    EXPECT_EQ(M().LoginInput->text, "Bobby Okicker");
}

TEST(PlayerNames, SuggestionsAreAnAdjectiveANounAndTwoDigits) {
    game_state::Reset();
    Settings::Language = "English";
    engine::Random::Seed(7);
    const std::regex shape("([A-Z][a-z]+)([A-Z][a-z]+)([0-9]{2})");
    std::set<int> digits;
    std::set<std::string> adjectives, nouns;
    for (int i = 0; i < 4000; ++i) {
        const std::string name = Menus::GeneratePlayerName();
        std::smatch m;
        ASSERT_TRUE(std::regex_match(name, m, shape)) << name;
        adjectives.insert(m[1]);
        nouns.insert(m[2]);
        digits.insert(std::stoi(m[3]));
    }
    EXPECT_EQ(*digits.begin(), 10);
    EXPECT_EQ(*digits.rbegin(), 98);  // the upper bound is never drawn
    EXPECT_EQ(digits.size(), 89u);
    EXPECT_EQ(adjectives.size(), 45u);
    EXPECT_EQ(nouns.size(), 55u);
    EXPECT_TRUE(adjectives.count("Good") && adjectives.count("Thin"));
    EXPECT_TRUE(nouns.count("Hive") && nouns.count("Toad"));
    Settings::ResetForTests();
}

// New UI: one button per entry with its picture; an entry that is not in this storefront says
// "coming soon" and takes no taps; a button without an entry is an error.
TEST_F(LinksInScene, MoreAppsButtonsInTheNewMenus) {
    App::MoreApps[2].BundleIDGoogle = "";
    StartLinks(1, Menus::AndroidStorefronts::Google);
    ASSERT_EQ(M().MoreButtons.size(), 7u);
    EXPECT_TRUE(engine::Log::Contains("Expecting 7 App.MoreApps entries. Only 6 present"));
    for (size_t i = 0; i < 6; ++i) {
        engine::Object* button = M().MoreButtons[i]->object();
        EXPECT_EQ(button->Get<engine::Image>()->picture, M().FindPicture("More" + App::MoreApps[i].ImageName)) << i;
        EXPECT_FALSE(button->Get<engine::Image>()->picture.empty()) << i;
        EXPECT_EQ(button->FindChild("MoreComingSoon")->activeSelf(), i == 2) << i;
        EXPECT_EQ(M().MoreButtons[i]->interactable, i != 2) << i;
        EXPECT_EQ(M().MoreCheckmarks[i].get(), button->FindChild("MoreCheckmark")) << i;
    }
    M().MoreButtons[0]->Click();
    M().MoreButtons[2]->Click();  // not interactable: nothing
    M().MoreButtons[5]->Click();
    M().MoreButtons[6]->Click();  // no entry: no link
    EXPECT_EQ(opened->Take(), (std::vector<std::string>{kGoogle + "com.quorvane.penalty", kGoogle + "com.quorvane.pins"}));

    // The installed ones get their checkmark.
    engine::Links::SetInstalledAppsForTests({"com.quorvane.hoops", "com.quorvane.putt"});
    EXPECT_EQ(M().MoreCheckmarksUpdate(), 2);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(M().MoreCheckmarks[i]->activeSelf(), i == 1 || i == 4) << i;

    // A set-up again replaces the taps instead of adding to them; a button without its
    // "coming soon" text stops the set-up there.
    engine::Object* third = M().MoreButtons[3]->object();
    third->FindChild("MoreComingSoon")->Destroy();
    Run("frames 1\n");
    M().SetupMoreButtons(Obj("MoreButtons"));
    EXPECT_TRUE(engine::Log::Contains("Missing MoreComingSoon text on " + App::MoreApps[3].ImageName));
    M().MoreButtons[0]->Click();
    EXPECT_EQ(opened->Take(), std::vector<std::string>{kGoogle + "com.quorvane.penalty"});
}

// Old UI: images "MORE0" to "MORE5" take their entry's picture; one not in this storefront is
// greyed with its texts showing and its tap opens nothing.
TEST_F(LinksInScene, MoreAppsImagesInTheOldMenus) {
    App::MoreApps[3].BundleIDAmazon = "";
    StartLinks(0, Menus::AndroidStorefronts::Amazon);
    M().Sho("More");
    Run("frames 1\n");
    for (int k = 0; k < 6; ++k) {
        engine::Object* image = Obj("MORE" + std::to_string(k));
        ASSERT_NE(image, nullptr) << k;
        engine::Image* img = image->Get<engine::Image>();
        EXPECT_EQ(img->picture, M().FindPicture("More" + App::MoreApps[size_t(k)].ImageName)) << k;
        EXPECT_FALSE(img->picture.empty()) << k;
        engine::Object* soon = Obj("MoreSoon" + std::to_string(k));
        if (k == 3) {
            EXPECT_EQ(img->color, (engine::Color{0.2f, 0.2f, 0.2f, 0.5f}));
            EXPECT_TRUE(soon->activeSelf());
            EXPECT_FLOAT_EQ(soon->Get<engine::Text>()->color.a, 0.9f);
        } else {
            EXPECT_EQ(img->color, (engine::Color{1, 1, 1, 1})) << k;
            EXPECT_FALSE(soon->activeSelf()) << k;
        }
    }
    Run("press MORE0\nframes 2\npress MORE3\nframes 2\npress MORE5\nframes 2\n");
    EXPECT_EQ(opened->Take(), (std::vector<std::string>{kAmazon + "com.quorvane.penalty&tag=quorvane-20",
                                                        kAmazon + "com.quorvane.pins&tag=quorvane-20"}));
}

// ---- the game scene ----

// The more-games screen of the game: six of our games, each tap its store page; one that is
// not in this storefront says so and opens nothing.
TEST(GameMoreScreen, EachGameOpensItsStorePage) {
    fs::path data = game_state::TestDataFolder("qv-links-more-");
    game_state::Reset();
    App::Initialize();
    const std::vector<MoreApp> saved = App::MoreApps;
    App::MoreApps[4].BundleIDGoogle = "";
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/game.json"};
    o.dataDir = data.string();
    o.pictureDirs = {std::string(QV_GENERATED_DIR) + "/pictures"};
    Saver::Set("LaunchedBefore", true);
    Saver::Set("ViewedMenuTutorial", true);
    {
        headless::Runner runner(o);
        game_state::RunScript(runner, "screen 960 640 163\nstart\nseconds 2\n");
        ASSERT_NE(Menus::Menu, nullptr);
        Opened opened;
        engine::Object* badge = Menus::Menu->GetTransform("MainMoreBadge");
        ASSERT_NE(badge, nullptr);
        EXPECT_TRUE(badge->activeInHierarchy());
        game_state::RunScript(runner, "press MainGames\nframes 2\n");
        EXPECT_FALSE(badge->activeSelf()) << "seen once, the badge goes";
        EXPECT_FALSE(badge->Get<engine::Image>()->enabled) << "and stays off when the menus reset";
        EXPECT_TRUE(Saver::GetBoolean("SeenMoreApps1"));
        for (int k = 0; k < 6; ++k) {
            const std::string name = "MORE" + std::to_string(k);
            engine::Object* image = Menus::Menu->GetTransform(name);
            ASSERT_NE(image, nullptr) << name;
            EXPECT_TRUE(image->activeInHierarchy()) << name;
            EXPECT_EQ(image->Get<engine::Image>()->picture,
                      Menus::Menu->FindPicture("More" + App::MoreApps[size_t(k)].ImageName)) << name;
            EXPECT_FALSE(image->Get<engine::Image>()->picture.empty()) << name;
            engine::Object* soon = Menus::Menu->GetTransform("MoreComingSoon" + std::to_string(k));
            ASSERT_NE(soon, nullptr);
            EXPECT_EQ(soon->activeInHierarchy(), k == 4) << name;
            game_state::RunScript(runner, "press " + name + "\nframes 2\n");
        }
        std::vector<std::string> expected;
        for (int k : {0, 1, 2, 3, 5}) expected.push_back(kGoogle + App::MoreApps[size_t(k)].BundleIDGoogle);
        EXPECT_EQ(opened.Take(), expected);
        EXPECT_FALSE(engine::Log::Contains("Couldn't find texture with name: More"));
    }
    App::MoreApps = saved;
    Menus::ResetForTests();
    Saver::ResetForTests();
    fs::remove_all(data);
}

// Back in the menus after a won match with more than six wins, the game asks once for a
// rating; the popup's first button opens the game's store page.
TEST(GameRatingQuestion, AskedOnceAfterTheSeventhWinAndOpensTheStorePage) {
    fs::path data = game_state::TestDataFolder("qv-links-rate-");
    game_state::Reset();
    App::Initialize();
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/game.json"};
    o.dataDir = data.string();
    Saver::Set("LaunchedBefore", true);
    Saver::Set("ViewedMenuTutorial", true);
    Saver::Set("totalWins", 7);
    {
        headless::Runner runner(o);
        game_state::RunScript(runner, "screen 960 640 163\nstart\nseconds 2\n");
        Game* game = engine::Engine::Find("Camera")->Get<Game>();
        ASSERT_NE(game, nullptr);
        Menus::PlayerName = "Tester";
        for (int round = 0; round < 2; ++round) {
            game->StartLoadGame(-1);
            game_state::RunScript(runner, "seconds 3\n");
            game->WonLastGame = true;
            game->OfferVideoGold = true;  // no advert in the way
            game->StartLoadGame(0);
            game_state::RunScript(runner, "seconds 3\n");
            ASSERT_EQ(MatchState::GameMode, 0);
            if (round == 0) {
                EXPECT_EQ(Menus::PopupInstance, "Rate");
                EXPECT_TRUE(Saver::GetBoolean("HasShared"));
                Opened opened;
                game_state::RunScript(runner, "press PopupTwo1\nframes 2\n");
                EXPECT_EQ(opened.Take(), std::vector<std::string>{kGoogle + App::BundleID});
                Menus::PopupInstance = "";
            } else {
                EXPECT_EQ(Menus::PopupInstance, "") << "asked once";
            }
        }
    }
    Menus::ResetForTests();
    Saver::ResetForTests();
    fs::remove_all(data);
}

// ---- the game-over share in the game scene ----

TEST(GameOverShareLinks, AnOpponentsNameStaysInsideTheTweet) {
    fs::path data = game_state::TestDataFolder("qv-links-share-");
    game_state::Reset();
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/game.json"};
    o.dataDir = data.string();
    {
        headless::Runner runner(o);
        game_state::RunScript(runner, "screen 960 640 163\nstart\nseconds 2\n");
        Game* game = engine::Engine::Find("Camera")->Get<Game>();
        ASSERT_NE(game, nullptr);
        Opened opened;
        for (const std::string& name : kHostileNames) {
            game->OppName = name;
            game->GameOverShare("GameOverShareTwitter");
            game->GameOverShare("GameOverShareFacebook");
            const std::vector<std::string> urls = opened.Take();
            ASSERT_EQ(urls.size(), 2u) << name;
            const SplitURL tweet = Split(urls[0]);
            EXPECT_EQ(tweet.head, "https://twitter.com/intent/tweet");
            ASSERT_EQ(tweet.params.size(), 1u) << name;
            EXPECT_FALSE(tweet.hasFragment) << name;
            // Read back twice (the page's and the name's escaping), the tweet names the opponent.
            const std::string text = protocol::UnescapeURLOr(*protocol::UnescapeURL(tweet.params[0].second));
            EXPECT_EQ(text.rfind("I beat " + WithoutTilde(name) + " in " + App::Name + " foreach iOS and Android! ", 0), 0u) << text;
            EXPECT_EQ(urls[1], "https://www.facebook.com/sharer/sharer.php?u=" +
                                   protocol::EscapeURL(game->GameOverShareLink()));
        }
    }
    Menus::ResetForTests();
    Saver::ResetForTests();
    fs::remove_all(data);
}

}  // namespace
