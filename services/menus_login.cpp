// The player's display name: suggested, chosen on the name screen, saved. There is no
// password and no account; "login" only means choosing the name other players see.
#include <array>

#include <fmt/format.h>

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/unicode.h"

using namespace engine;

namespace {
constexpr std::array<const char*, 45> kAdjectives = {
    "Good", "Bad", "New", "Old", "Short", "Long", "Great", "Small", "Big", "Tall", "Fancy", "Odd",
    "Shy", "Brave", "Calm", "Eager", "Kind", "Nice", "Mean", "Proud", "Silly", "Happy", "Jolly",
    "Angry", "Broad", "Round", "Wide", "Tiny", "Loud", "Noisy", "Quiet", "Raspy", "Quick", "Rapid",
    "Swift", "Fresh", "Icy", "Sweet", "Cold", "Cool", "Warm", "Cosmo", "Fall", "Ionic", "Thin"};
constexpr std::array<const char*, 55> kNouns = {
    "Hive", "Fawn", "Shoe", "Lily", "Web", "Pie", "Deer", "Rhino", "Llama", "Lamb", "Chip",
    "Ox", "Yeti", "Wings", "Banjo", "Orca", "Hawk", "Soap", "Tiger", "Monk", "Cell", "Mage",
    "Bison", "Shark", "Flyer", "Band", "Quill", "Spoon", "Sage", "Cat", "Dog", "Bear", "Fish",
    "Bird", "Eagle", "Pig", "Steer", "Bull", "Hog", "Cloud", "Lion", "Fox", "Snake", "Panda",
    "Hippo", "Cobra", "Koala", "Wolf", "Otter", "Tater", "Stick", "Stone", "Tree", "Frog", "Toad"};
}  // namespace

// Start-up: the new-UI name box, the list of live-match players and the saved name.
void Menus::InitializeLogin() {
    if (NewUI && MenuParentExists("Login")) FindLoginBox();
    OnlinePlayers.clear();
    // The saved name is outside text like any other: an edit of the file may put control
    // characters in it, and a name holding a line feed would not survive the next save.
    PlayerName = engine::text::StripControl(Saver::Get("PlayerName"));
}

void Menus::InitializePlayerName() {
    if (PlayerName.empty()) SetPlayerName(GeneratePlayerName());
}

// "BraveOtter42" in English; elsewhere the localized "Player" and two digits.
std::string Menus::GeneratePlayerName() {
    const int digits = Random::Range(10, 99);
    if (Settings::Language != "English") return Loc::L("Player") + std::to_string(digits);
    return std::string(kAdjectives[size_t(Random::Range(0, int(kAdjectives.size())))]) +
           kNouns[size_t(Random::Range(0, int(kNouns.size())))] + std::to_string(digits);
}

void Menus::SetPlayerName(const std::string& Name) {
    Saver::Set("PlayerName", Name);
    PlayerName = Name;
    Saver::Save();
}

void Menus::Login() { Login(&Menus::KeyboardName); }

// Opens the name screen with a suggestion already saved, so leaving it keeps a name.
void Menus::Login(TextFilter Check) {
    InitializePlayerName();
    if (NewUI) {
        TextInput(PlayerName, Unicode::ToUpper(Loc::L("CHOOSE NAME")), 4, PlayNameMaxLength, Check,
                  [this](const std::string& name) { LoginCompleted(name); });
        return;
    }
    LoginCheck = Check;
    Sho("Login");
    Text* name = GetText("LoginName");
    if (name) name->text = PlayerName;
    if (Text* head = GetText("LoginHead")) head->text = Unicode::ToUpper(Loc::L("CHOOSE NAME"));
    if (Text* error = GetText("LoginError")) error->text = "";
    StartRoutine("KeyboardEntry", KeyboardEntry(FindText("LoginName"), PlayNameMaxLength, LoginCheck));
    StopRoutine("LoginCaret");
    StartRoutine("LoginCaret", LoginCaret());
}

// While the name screen is up, a caret blinks after the typed name (the name drawn again,
// see-through, with the caret behind it, so the caret sits where the next letter goes), and
// the keyboard's Done, the desktop's Enter, submits the name as the button does.
Routine Menus::LoginCaret() {
    Ref<Text> name = FindText("LoginName"), caret = FindText("LoginCaret");
    Ref<Object> login;
    if (Object* o = GetTransform("Login")) login = o->ref();
    auto shown = [&login] { return login && login->activeInHierarchy(); };
    float blink = 0;
    bool typing = Keyboard::Visible();
    while (shown()) {
        const bool visible = Keyboard::Visible();
        if (typing && !visible && Keyboard::GetStatus() == Keyboard::Status::Done) {
            if (caret) caret->text = "";
            LoginWasPressed("LoginSubmit");
            if (!shown()) co_return;
        }
        typing = visible;
        blink += Time::DeltaTime();
        if (blink >= 1) blink -= 1;
        if (caret && name) {
            std::string typed = name->text;
            for (char& c : typed)
                if (c == '<' || c == '>') c = ' ';  // no mark-up from the player
            caret->text = "<color=#00000000>" + typed + "</color>" + (blink < 0.5f ? "|" : " ");
        }
        co_await NextFrame();
    }
    if (caret) caret->text = "";
}

// The name screen's buttons (old UI).
void Menus::LoginWasPressed(const std::string& Name) {
    if (NewUI) return;
    if (Name == "LoginNameBox") {
        StartRoutine("KeyboardEntry", KeyboardEntry(FindText("LoginName"), PlayNameMaxLength, LoginCheck));
    } else if (Name == "LoginSubmit") {
        Text* name = GetText("LoginName");
        const std::string typed = name ? name->text : std::string();
        if (Unicode::Length(typed) > 3) {
            Keyboard::Close();
            Hid("Login");
            LoginCompleted(typed);
        } else if (Text* error = GetText("LoginError")) {
            error->text = Loc::L("MinCharacters") + ": 4";
        }
    }
}

void Menus::LoginCompleted(const std::string& TheName) {
    SetPlayerName(TheName);
    SendMessageTo(object(), "LoginSubmitted", {}, Receiver::Optional);
}
