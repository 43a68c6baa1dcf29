// Keyboard entry and name rules: the on-screen keyboard mirrored into a menu text through a
// filter, the framework's own keyboard menu, the new-UI login box, the name filters, and the
// masking of offensive words in names that other players send.
#include <algorithm>
#include <array>

#include "framework/loc.h"
#include "framework/menus.h"
#include "platform/device.h"
#include "platform/input.h"
#include "platform/unicode.h"

using namespace engine;

namespace {
// The login box's reaction to an edit of its field, as a type of its own so that a later
// TextInput finds and replaces exactly this listener.
struct LoginChange {
    // A Ref, so that an edit arriving after the menus are gone does nothing.
    Ref<Menus> self;
    Menus::TextCheck check;
    Menus::TextFilter parse;
    int min = 0;
    // The text passed in is ignored, because TextInputChange reads the field itself and may
    // rewrite it.
    void operator()(const std::string&) const {
        if (self) self->TextInputChange(check, parse, min);
    }
};
}  // namespace

// ---- the platform keyboard as a handle ----

bool KeyboardHandle::IsOpen() const { return engine::Keyboard::Visible(); }
// Every status but Visible counts as done, so a cancelled entry ends KeyboardEntry just as a
// finished one does.
bool KeyboardHandle::Done() const { return engine::Keyboard::GetStatus() != engine::Keyboard::Status::Visible; }
std::string KeyboardHandle::Text() const { return engine::Keyboard::Text(); }
void KeyboardHandle::SetText(const std::string& t) const { engine::Keyboard::SetText(t); }

// KeyboardEntry leaves the handle set when it ends, so having one is not enough and the platform
// is asked as well.
bool Menus::KeyboardIsOpen() { return Keyboard && Keyboard->IsOpen(); }

// Mirrors what is typed into the target text, filtered and cut, until the keyboard closes.
Routine Menus::KeyboardEntry(Ref<Text> TheTargetText, int TheMaxLength, TextFilter TheCheckFunction,
                             Action TheUpdateFunction) {
    // The loop below and KeyboardAdd both work from these fields, not from the parameters, so a
    // later entry changes the target and the rules for both.
    TargetText = TheTargetText;
    CheckFunction = TheCheckFunction;
    MaxLength = TheMaxLength;
    StartAdHold();
    engine::Keyboard::Open(TheTargetText ? TheTargetText->text : "", false);
    Keyboard = KeyboardHandle{};
    // Starts without a value, so the first round filters the initial text and calls the update
    // function even if nothing was typed.
    std::optional<std::string> remembered;
    while (true) {
        // Done, cancelled, or closed by a touch elsewhere: the target keeps the last mirror.
        if (Keyboard->Done()) co_return;
        std::string typed = Keyboard->Text();
        if (!remembered || typed != *remembered) {
            // Filtering comes before cutting, so removed characters do not use up the length. With
            // a limit of 5 and KeyboardLetNum, "ab-cdef" becomes "abcdef" and then "abcde"; cut
            // first, it would end as "abcd".
            typed = CheckFunction ? CheckFunction(typed) : typed;
            if (int(Unicode::Length(typed)) > MaxLength) typed = Unicode::Left(typed, size_t(MaxLength));
            Keyboard->SetText(typed);
            // Runs before the target gets the new text, so a callback that reads the target still
            // finds the previous one.
            if (TheUpdateFunction) TheUpdateFunction();
        }
        if (TargetText) TargetText->text = typed;
        // The filtered text is remembered, not the raw one: it is what the keyboard was just
        // given, so the next frame sees no change until something is typed.
        remembered = typed;
        co_await NextFrame();
    }
}

Routine Menus::KeyboardEntry(Ref<Text> TheTargetText, int TheMaxLength, TextFilter TheCheckFunction) {
    return KeyboardEntry(std::move(TheTargetText), TheMaxLength, std::move(TheCheckFunction), nullptr);
}

// ---- the framework's own keyboard menu ----

void Menus::KeyboardWasPressed(const std::string& Name) {
    if (NewUI) return;
    if (Name == "KeyboardExitX") {
        if (CustomKeyboard) CustomKeyboard->SetActive(false);
        return;
    }
    // The first eleven characters of the button's name are a prefix and the rest is the key. A
    // shorter name gives an empty key, which adds nothing but still sends the text through the
    // filter and the cut.
    std::string key = Name.size() > 11 ? Name.substr(11) : "";
    if (key == "Numbers") {
        if (KeyboardNumbers) KeyboardNumbers->SetActive(true);
        if (KeyboardLetters) KeyboardLetters->SetActive(false);
    } else if (key == "Letters") {
        if (KeyboardNumbers) KeyboardNumbers->SetActive(false);
        if (KeyboardLetters) KeyboardLetters->SetActive(true);
    } else if (key == "Delete") {
        KeyboardDelete();
    } else if (key == "Space") {
        KeyboardAdd("");
    } else {
        KeyboardAdd(key);
    }
}

// Works on code points, because dropping the last byte could split a character: "Zoé" is four
// bytes in UTF-8 and becomes "Zo". The filter is not run here.
void Menus::KeyboardDelete() {
    if (!TargetText || TargetText->text.empty()) return;
    std::u32string t = Unicode::ToUtf32(TargetText->text);
    t.pop_back();
    TargetText->text = Unicode::ToUtf8(t);
}

// The whole text is filtered, not just the new key, since a rule may depend on what stands before
// it: with KeyboardName, "Jo" plus "B" gives "Job". As in KeyboardEntry, the cut follows the
// filter.
void Menus::KeyboardAdd(const std::string& c) {
    if (!TargetText) return;
    std::string t = TargetText->text + c;
    if (CheckFunction) t = CheckFunction(t);
    if (int(Unicode::Length(t)) > MaxLength) t = Unicode::Left(t, size_t(MaxLength));
    TargetText->text = t;
}

// ---- filters ----

std::string Menus::KeyboardLet(const std::string& s) { return Unicode::RegexReplace(s, "[^a-zA-Z]", ""); }
// Accented letters go too, as the ranges are plain ASCII: "Zoé-7" becomes "Zo7".
std::string Menus::KeyboardLetNum(const std::string& s) { return Unicode::RegexReplace(s, "[^a-zA-Z0-9]", ""); }
std::string Menus::KeyboardLetNumSpace(const std::string& s) { return Unicode::RegexReplace(s, "[^a-zA-Z0-9 ]", ""); }
// Dots and underscores stay and blanks go: "a.b c_1" becomes "a.bc_1".
std::string Menus::KeyboardLetNumUnd(const std::string& s) { return Unicode::RegexReplace(s, "[^\\w\\._]", ""); }
std::string Menus::KeyboardEmail(const std::string& s) { return s; }
std::string Menus::KeyboardAnything(const std::string& s) { return s; }

namespace {
// The set of KeyboardLetNumUnd plus the blank, shared by the three name filters below.
std::string NameCharacters(const std::string& s) { return Unicode::RegexReplace(s, "[^\\w\\._ ]", ""); }

// Runs of blanks become one blank, and one leading blank goes.
std::string SingleBlanks(std::string t) {
    // Each pass shortens one pair and searches from the start again, so a run of three blanks
    // takes two passes. One leading blank at most is then left to erase. A trailing blank stays,
    // which lets the player go on to a second word.
    for (size_t at; (at = t.find("  ")) != std::string::npos;) t.replace(at, 2, " ");
    if (!t.empty() && t[0] == ' ') t.erase(0, 1);
    return t;
}
}  // namespace

// Capitalises each word and lowers the rest: "  new   yORK" becomes "New York". Only a blank
// starts a new word, so "a.b" becomes "A.b". Input with no usable character gives an empty string.
std::string Menus::KeyboardName(const std::string& TheText) {
    if (TheText.empty()) return "";
    std::string t = NameCharacters(TheText);
    if (t.empty()) return "";
    t = SingleBlanks(t);
    if (t.empty()) return "";
    std::u32string chars = Unicode::ToUtf32(t);
    std::string out;
    for (size_t i = 0; i < chars.size(); ++i) {
        std::string one = Unicode::ToUtf8(std::u32string_view(chars).substr(i, 1));
        // Testing i first keeps chars[i - 1] from being read before the start.
        bool wordStart = i == 0 || chars[i - 1] == U' ';
        out += wordStart ? Unicode::ToUpper(one) : Unicode::ToLower(one);
    }
    return out;
}

std::string Menus::KeyboardNameNoSpaces(const std::string& s) {
    std::string t = NameCharacters(s);
    // Erasing single bytes cannot break a character, since in UTF-8 the blank's byte does not
    // occur inside a longer sequence.
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    if (t.empty()) return "";
    std::u32string chars = Unicode::ToUtf32(t);
    // Without blanks there is just one word to capitalise: "new york" becomes "Newyork". The text
    // is not empty here, so both substrings start within range.
    return Unicode::ToUpper(Unicode::ToUtf8(std::u32string_view(chars).substr(0, 1))) +
           Unicode::ToLower(Unicode::ToUtf8(std::u32string_view(chars).substr(1)));
}

// Leaves capitals as typed and tidies only characters and blanks: "deLTA  9!" becomes "deLTA 9".
std::string Menus::KeyboardNameNoCapRules(const std::string& s) {
    std::string t = NameCharacters(s);
    if (t.empty()) return "";
    return SingleBlanks(t);
}

// ---- the login box (new UI) ----

void Menus::FindLoginBox() {
    if (!NewUI) return;
    Object* login = NewUI->FindChild("Login");
    // The second search also reaches a login box that is switched off.
    if (!login) login = FindActiveOrInactive(NewUI.get(), "Login");
    if (!login) return;
    // Set even if the input field is not found below, which is why TextInput tests LoginMenu and
    // LoginInput separately.
    LoginMenu = login->ref();
    auto find = [&](const char* path) { return FindActiveOrInactive(login, path); };
    if (Object* box = find("LoginBox")) {
        LoginInput = box->GetRef<TextField>();
        if (Object* lt = box->FindChild("LoginText")) LoginText = lt->GetRef<Text>();
    }
    if (Object* h = find("LoginHead")) LoginHead = h->GetRef<Text>();
    if (Object* e = find("LoginError")) LoginError = e->GetRef<Text>();
    if (Object* s = find("LoginSubmit")) LoginSubmit = s->GetRef<Button>();
}

void Menus::TextInput(const std::string& InitialText, const std::string& HeadText, int Min, int Max,
                      TextFilter ParseFunction, TextSubmit SubmitFunction) {
    // This check accepts everything, so only the minimum length decides whether the submit button
    // works.
    TextInput(InitialText, HeadText, Min, Max, [](const std::string&) { return true; }, std::move(ParseFunction),
              std::move(SubmitFunction));
}

void Menus::TextInput(const std::string& InitialText, const std::string& HeadText, int Min, int Max,
                      TextCheck CheckFunction, TextFilter ParseFunction, TextSubmit SubmitFunction) {
    // The box is looked up on first use. If it or its field is missing, the call ends here and
    // SubmitFunction is not called.
    if (!LoginMenu) FindLoginBox();
    if (!LoginMenu || !LoginInput) return;
    LoginMenu->SetActive(true);
    // Only the box's own earlier reaction goes: other listeners of the field (the new-UI
    // broadcast among them) stay.
    auto& listeners = LoginInput->onValueChanged;
    listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                   [](const auto& f) { return f.template target<LoginChange>() != nullptr; }),
                    listeners.end());
    // Set between removing the old listener and adding the new one, so the previous entry's filter
    // does not touch this text.
    LoginInput->SetText(InitialText);
    if (LoginText) LoginText->text = LoginInput->text;
    if (LoginHead) LoginHead->text = HeadText;
    Ref<Menus> self = SelfRef();
    listeners.push_back(LoginChange{self, CheckFunction, ParseFunction, Min});
    // Run once by hand, so the filter, the error text and the submit button fit the initial text
    // before anything is typed.
    TextInputChange(CheckFunction, ParseFunction, Min);
    LoginInput->characterLimit = Max;
    if (LoginSubmit) {
        // Otherwise the submit functions of earlier entries would run on the same tap.
        LoginSubmit->onClick.clear();
        LoginSubmit->AddListener([self, SubmitFunction] {
            if (self) self->TextInputSubmit(SubmitFunction);
        });
    }
    // Input focus: the platform keyboard types into the box while it is open.
    engine::Keyboard::Open(LoginInput->text, true);
    // Must follow the opening of the keyboard, because LoginFocus ends as soon as the keyboard is
    // not visible. Stopping the old loop first leaves one loop feeding the field.
    StopRoutine("LoginFocus");
    StartRoutine("LoginFocus", LoginFocus());
}

// Carries what is typed on the platform keyboard into the login box's field.
Routine Menus::LoginFocus() {
    while (LoginMenu && LoginMenu->activeInHierarchy() && LoginInput && engine::Keyboard::Visible()) {
        if (engine::Keyboard::Text() != LoginInput->text) {
            LoginInput->SetText(engine::Keyboard::Text());
            // Setting the field runs its listeners, which may have filtered the text. The result
            // then goes back to the keyboard: with KeyboardLetNum, "ab!" leaves "ab" in both, and
            // the next frame finds them equal.
            if (engine::Keyboard::Text() != LoginInput->text) engine::Keyboard::SetText(LoginInput->text);
        }
        co_await NextFrame();
    }
}

// Filters the field, mirrors it into LoginText, then judges the result. With Min 3, an empty field
// disables submit without a message, "ab" shows the message, and "abc" clears it and leaves the
// decision to CheckFunction.
void Menus::TextInputChange(const TextCheck& CheckFunction, const TextFilter& ParseFunction, int Min) {
    if (!LoginInput || loginChanging_) return;  // no second round for our own change
    std::string parsed = ParseFunction ? ParseFunction(LoginInput->text) : LoginInput->text;
    if (parsed != LoginInput->text) {
        loginChanging_ = true;
        LoginInput->SetText(parsed);
        loginChanging_ = false;
    }
    if (LoginText) LoginText->text = LoginInput->text;
    const std::string& t = LoginInput->text;
    // Counted in characters, not bytes, so "Zoé" has length 3.
    int length = int(Unicode::Length(t));
    if (length >= Min) {
        if (LoginError) LoginError->text = "";
        if (LoginSubmit) LoginSubmit->interactable = !CheckFunction || CheckFunction(t);
    } else {
        if (LoginSubmit) LoginSubmit->interactable = false;
        if (LoginError) LoginError->text = t.empty() ? "" : Loc::L("MinCharacters") + ": " + std::to_string(Min);
    }
}

void Menus::TextInputSubmit(const TextSubmit& SubmitFunction) {
    // Hiding and closing come first; done after SubmitFunction, they would also shut a box that it
    // had just opened.
    if (LoginMenu) LoginMenu->SetActive(false);
    engine::Keyboard::Close();
    if (SubmitFunction) SubmitFunction(LoginText ? LoginText->text : (LoginInput ? LoginInput->text : ""));
}

// ---- names from other players ----

std::string Menus::Profanity(const std::string& str) {
    static const std::array<const char*, 9> kWords = {"fuck", "shit", "cunt", "bitch", "dick", "asshole",
                                                       "nigger", "faggot", "chink"};
    static const std::array<char, 8> kAlphabet = {'f', 'a', 'n', 'd', 'r', 'u', 'l', 't'};
    std::string out = str;
    for (const char* w : kWords) {
        std::string word = w;
        // The list is in lower case, so the search is too. It finds a word inside longer words as
        // well, and each word is searched in the result left by the ones before it.
        if (Unicode::ToLower(out).find(word) == std::string::npos) continue;
        std::string replacement;
        // One random letter for each letter of the word, so the length stays the same. All hits of
        // one word in this call share the same replacement.
        for (size_t i = 0; i < word.size(); ++i) replacement += kAlphabet[size_t(Random::Range(0, int(kAlphabet.size())))];
        std::string lower = Unicode::ToLower(out);
        std::string next;
        size_t pos = 0;
        // The result is pieced together from the lowered copy, because the hit positions belong to
        // it and lowering can change byte lengths. A text with a hit therefore comes back in lower
        // case throughout, while one without is returned unchanged.
        for (size_t hit; (hit = lower.find(word, pos)) != std::string::npos; pos = hit + word.size())
            next += lower.substr(pos, hit - pos) + replacement;
        out = next + lower.substr(pos);
    }
    return out;
}
