// Keyboard entry, the name filters, the new-UI login box and the masking of offensive words.
#include "framework_fixture.h"

#include <set>

#include "platform/unicode.h"

using namespace engine;

// A blank is the only thing that starts a new word: the letter after the dropped apostrophe or
// hyphen in "o'neil-SMITH" stays small, as does the x after the dot in "josé_1.x". One trailing
// blank survives, as in "Ab ", so a name can still be filtered while its next word is being typed.
// Capitals also work for accented and Cyrillic letters.
TEST(NameFilters, KeyboardNameMakesCapitalisedSingleBlankWords) {
    struct Case { const char* in; const char* out; };
    for (Case c : {Case{" joHN  the   kicker", "John The Kicker"}, Case{"@@##!!", ""}, Case{"", ""}, Case{"  ", ""},
                   Case{"ab ", "Ab "}, Case{"o'neil-SMITH", "Oneilsmith"}, Case{"josé_1.x", "José_1.x"},
                   Case{"élodie  ÉCLAIR", "Élodie Éclair"}, Case{"ñandú", "Ñandú"}, Case{"Зоя петрова", "Зоя Петрова"}}) {
        EXPECT_EQ(Menus::KeyboardName(c.in), c.out) << c.in;
    }
}

// The filters share one function type, so a table can pair each with its input. The letter and
// number filters drop é, while KeyboardLetNumUnd keeps it along with the dot and underscore.
// KeyboardNameNoSpaces joins the words before capitalising, so " mAry ANN " becomes "Maryann" and
// not "MaryAnn".
TEST(NameFilters, EveryFilterKeepsItsOwnCharacters) {
    struct Case { Menus::TextFilter f; const char* in; const char* out; };
    for (const Case& c : {Case{&Menus::KeyboardLet, "ab1 é-Z", "abZ"}, Case{&Menus::KeyboardLetNum, "ab-12é!", "ab12"},
                          Case{&Menus::KeyboardLetNumSpace, "a b-1 é", "a b1 "},
                          Case{&Menus::KeyboardLetNumUnd, "é_a.b-c d", "é_a.bcd"},
                          Case{&Menus::KeyboardEmail, "a@b.c", "a@b.c"}, Case{&Menus::KeyboardAnything, "#!? ", "#!? "},
                          Case{&Menus::KeyboardNameNoSpaces, " mAry ANN ", "Maryann"},
                          Case{&Menus::KeyboardNameNoSpaces, "!!", ""},
                          Case{&Menus::KeyboardNameNoCapRules, "  a   B- ", "a B "},
                          Case{&Menus::KeyboardNameNoCapRules, "$$", ""}}) {
        EXPECT_EQ(c.f(c.in), c.out) << c.in;
    }
}

// A name without a listed word comes back with its capitals, but a masked one is lower-cased as a
// whole. The length stays 3 + 4 + 4 = 11, and the four masked places are only checked against a
// set of letters, which has no s and so cannot spell the word again.
TEST(NameFilters, ProfanityMasksListedWordsAndLeavesCleanNamesAlone) {
    EXPECT_EQ(Menus::Profanity("McKicker Jr"), "McKicker Jr");
    std::string masked = Menus::Profanity("BadSHITName");
    ASSERT_EQ(masked.size(), 11u);
    EXPECT_EQ(masked.substr(0, 3), "bad");
    EXPECT_EQ(masked.substr(7), "name");
    const std::set<char> alphabet{'f', 'a', 'n', 'd', 'r', 'u', 'l', 't'};
    for (char c : masked.substr(3, 4)) EXPECT_TRUE(alphabet.count(c)) << masked;
    EXPECT_EQ(masked.find("shit"), std::string::npos);
}

namespace {
// Typing reaches the code under test through Run() scripts, and each typed piece is followed by a
// frame before the filtered text is read.
class KeyboardTest : public FrameworkTest {};
}  // namespace

TEST_F(KeyboardTest, FriendCodeEntryFiltersAndCutsAsTyped) {
    Start(0);
    Text* target = Obj("Caption")->Get<Text>();
    target->text = "";
    int updates = 0;
    // The whole text is filtered and then cut to 6 after each piece: "ab-1" gives "ab1", and
    // adding "2#3x" gives "ab123x", which is exactly full.
    M().StartRoutine("KeyboardEntry", M().KeyboardEntry(Obj("Caption")->GetRef<Text>(), 6, &Menus::KeyboardLetNum,
                                                        [&] { ++updates; }));
    EXPECT_TRUE(Menus::KeyboardIsOpen());
    Run("type ab-1\nframes 1\n");
    EXPECT_EQ(target->text, "ab1");
    Run("type 2#3x\nframes 1\n");
    EXPECT_EQ(target->text, "ab123x");
    Run("type Z\nframes 1\n");
    EXPECT_EQ(target->text, "ab123x");  // a seventh character is cut off
    // The cut text also goes back to the device keyboard, so what it holds and what the menu shows
    // stay the same.
    EXPECT_EQ(Keyboard::Text(), "ab123x");
    // Three pieces were typed, so at least three updates are due; more are allowed.
    EXPECT_GE(updates, 3);
    Run("key done\nframes 2\n");
    EXPECT_FALSE(M().IsRoutineRunning("KeyboardEntry"));
    EXPECT_EQ(target->text, "ab123x");
    EXPECT_TRUE(Menus::Keyboard.has_value());  // the handle stays
}

TEST_F(KeyboardTest, FrameworkKeyboardMenuKeys) {
    Start(0);
    Object* pad = Engine::CreateObject("Pad");
    Object* numbers = Engine::CreateObject("Numbers", pad);
    Object* letters = Engine::CreateObject("Letters", pad);
    // While this static reference is set, ButtonWasPressed hands key names to the keyboard, so it
    // has to be set before the loop.
    Menus::CustomKeyboard = pad->ref();
    M().KeyboardNumbers = numbers->ref();
    M().KeyboardLetters = letters->ref();
    M().TargetText = Obj("Caption")->GetRef<Text>();
    M().TargetText->text = "";
    M().CheckFunction = &Menus::KeyboardName;
    M().MaxLength = 4;
    // The text grows to "Jo", ignores the space, becomes "Jox", loses the x again, and then goes
    // through "Joe" to "Joez". The q would be a fifth character and is cut.
    for (const char* key : {"KeyboardKeyj", "KeyboardKeyo", "KeyboardKeySpace", "KeyboardKeyx", "KeyboardKeyDelete",
                            "KeyboardKeye", "KeyboardKeyz", "KeyboardKeyq"}) {
        Menus::SelectedButton = key;
        M().ButtonWasPressed(key);  // routed to the keyboard while it exists
    }
    EXPECT_EQ(M().TargetText->text, "Joez");  // the space adds nothing; cut to 4
    // This name starts like the letter keys but swaps the two panels instead of adding text.
    Menus::SelectedButton = "KeyboardKeyNumbers";
    M().ButtonWasPressed("KeyboardKeyNumbers");
    EXPECT_TRUE(numbers->activeSelf());
    EXPECT_FALSE(letters->activeSelf());
    M().KeyboardWasPressed("KeyboardExitX");
    EXPECT_FALSE(pad->activeSelf());
}

TEST_F(KeyboardTest, LoginBoxShowsTheMinimumAndEnablesSubmit) {
    Start(1);
    M().StartRoutine("Fade", M().Fade(0));
    // The start-up overlay needs 1.25 seconds to lift, and the tap on the submit button has to
    // reach the box.
    Run("seconds 1.4\n");
    std::string submitted;
    M().TextInput("", "Your name", 4, 20, &Menus::KeyboardName, [&](const std::string& s) { submitted = s; });
    EXPECT_TRUE(Active("Login"));
    Text* error = Obj("LoginError")->Get<Text>();
    Button* submit = Obj("LoginSubmit")->Get<Button>();
    EXPECT_EQ(Obj("LoginHead")->Get<Text>()->text, "Your name");
    EXPECT_EQ(error->text, "");  // an empty field shows no message
    EXPECT_FALSE(submit->interactable);
    EXPECT_EQ(Obj("LoginBox")->Get<TextField>()->characterLimit, 20);
    // The minimum of 4 is compared with the filtered text, so "Ab" with its two characters brings
    // up the message.
    Run("type ab\nframes 1\n");
    EXPECT_EQ(Obj("LoginText")->Get<Text>()->text, "Ab");
    EXPECT_EQ(error->text, "Minimum characters: 4");
    EXPECT_FALSE(submit->interactable);
    // The field now holds "Abc  d", which the filter shortens to "Abc D". That is five characters,
    // enough for the minimum.
    Run("type c  d\nframes 1\n");
    EXPECT_EQ(Obj("LoginBox")->Get<TextField>()->text, "Abc D");
    EXPECT_EQ(error->text, "");
    EXPECT_TRUE(submit->interactable);
    Run("press LoginSubmit\n");
    EXPECT_EQ(submitted, "Abc D");
    EXPECT_FALSE(Active("Login"));
    // A check function that refuses keeps submit disabled at any length.
    M().TextInput("Kicker", "Name", 2, 20, [](const std::string&) { return false; }, &Menus::KeyboardName,
                  [&](const std::string& s) { submitted = s; });
    // "Kicker" has six characters against a minimum of 2, so no message is due, and only the
    // refusing check keeps the button disabled.
    EXPECT_EQ(error->text, "");
    EXPECT_FALSE(submit->interactable);
}

// The box's limit counts characters, so Chinese text is cut between characters; opening the
// box again replaces only its own reaction, and the field's broadcast stays.
TEST_F(KeyboardTest, LoginBoxCutsCharactersAndKeepsOtherListeners) {
    Start(1);
    M().StartRoutine("Fade", M().Fade(0));
    Run("seconds 1.4\n");
    std::string submitted;
    auto submit = [&](const std::string& s) { submitted = s; };
    M().TextInput("", "Name", 2, 4, &Menus::KeyboardName, submit);
    // Opening the box twice is deliberate: if the first reaction were left in place, the field
    // would have three listeners and not two.
    M().TextInput("", "Name", 2, 4, &Menus::KeyboardName, submit);
    TextField* field = Obj("LoginBox")->Get<TextField>();
    EXPECT_EQ(field->onValueChanged.size(), 2u);  // the broadcast and one reaction of the box
    spy->Take();
    Run("type 你好\nframes 1\n");
    EXPECT_EQ(spy->Take(), std::vector<std::string>{"field LoginBox"});
    Run("type 你好吗\nframes 1\n");
    // "你好" followed by "你好吗" makes five characters, and the limit of 4 drops the last. Each of
    // them takes three bytes in UTF-8, so a limit counted in bytes would have cut inside the
    // second one.
    EXPECT_EQ(field->text, "你好你好");
    EXPECT_EQ(Unicode::ToUtf8(Unicode::ToUtf32(field->text)), field->text);  // whole characters only
    EXPECT_TRUE(Obj("LoginSubmit")->Get<Button>()->interactable);
    Run("press LoginSubmit\n");
    EXPECT_EQ(submitted, "你好你好");
}

TEST_F(KeyboardTest, NewUiWidgetsBroadcastUnderTheirNames) {
    Start(1);
    M().StartRoutine("Fade", M().Fade(0));
    Run("seconds 1.4\n");
    // Events and sounds from the start are dropped, so the checks below count just one broadcast
    // and one sound for the tap.
    spy->Take();
    Audio::TakePlayed();
    Run("press PlayButton\n");
    EXPECT_EQ(spy->Take(), std::vector<std::string>{"pressed PlayButton"});
    EXPECT_EQ(Audio::TakePlayed().size(), 1u);
    EXPECT_EQ(Menus::SelectedButton, "PlayButton");  // kept in the new UI
    // Values set from code broadcast just as a tap does. The event carries only the widget's name;
    // the new value is read from SliderChangedValue.
    Obj("Slider1")->Get<Slider>()->SetValue(0.25f);
    Obj("Field1")->Get<TextField>()->SetText("x");
    EXPECT_EQ(spy->Take(), (std::vector<std::string>{"slider Slider1", "field Field1"}));
    EXPECT_FLOAT_EQ(Menus::SliderChangedValue, 0.25f);
    // The tutorial gate applies to widget clicks too.
    Menus::IsTutorial = true;
    Menus::TutorialAllow = "StoreButton";
    // Only the allowed StoreButton is broadcast, and that press moves TutorialState on to 1.
    Run("press PlayButton\npress StoreButton\n");
    EXPECT_EQ(spy->Take(), std::vector<std::string>{"pressed StoreButton"});
    EXPECT_EQ(Menus::TutorialState, 1);
    // Touches over widgets are taken; touches elsewhere stay for the game.
    Menus::IsTutorial = false;
    // Finger 3 goes down away from the widgets, so the poller still finds it untaken.
    Run("down 3 1 1\nframes 1\n");
    EXPECT_EQ(poller->untaken, std::vector<int>{3});
    Run("up 3 1 1\nframes 1\n");
}
