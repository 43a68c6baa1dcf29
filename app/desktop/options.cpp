/*
 * Drives the settings popup from one frame hook and one script on the menus' object. Each frame
 * the hook gives a newly met menus object the script, shows or hides the buttons that open the
 * popup, and rewrites the labels while the popup is up. A press reaches the script by button name;
 * it changes the shared settings, writes language and quality to the saver, and applies them to
 * the running scene. ApplyStoredOptions reads those two back before the first scene loads, so it
 * touches no scene object.
 */
#include "app/desktop/options.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <unordered_map>

#include "app/desktop/game_keys.h"
#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/unicode.h"
#include "platform/widgets.h"

namespace desktop {
using namespace engine;

namespace {
struct Language {
    const char* name;    // as the language files are named
    const char* shown;   // in its own words, so a player lost in another language finds theirs
};
// The order is the popup's cycle; the first entry is also where a language missing from the list
// leads.
constexpr std::array<Language, 4> kLanguages{{{"English", "English"}, {"Spanish", "Español"}, {"French", "Français"},
                                               {"Chinese", "中文"}}};
// Must stay in rising order: the quality button's loop relies on it to find the step after the
// current level.
constexpr std::array<int, 3> kQualities{1, 3, 5};  // low, medium (the finer field above 2), high

bool Active(const char* name) {
    Object* o = Engine::Find(name);
    return o && o->activeInHierarchy();
}
bool PauseShowing() {
    return Menus::PopupMenu && Menus::PopupMenu->activeInHierarchy() && Menus::PopupInstance == "Paused";
}
void Show(const char* name, bool on) {
    // Looks among inactive objects too, since a hidden button has to be found to be shown again.
    // Comparing with activeSelf first means the hook can call this each frame and SetActive runs
    // only on a change.
    if (Object* o = Engine::FindIncludingInactive(name); o && o->activeSelf() != on) o->SetActive(on);
}
std::string OnOff(bool on) { return Loc::L(on ? "On" : "Off"); }

// Beside the menus on their object: the popup's buttons.
class Options : public Script {
public:
    const char* TypeName() const override { return "DesktopOptions"; }
    const MessageTable& Messages() const override {
        static const auto table = MessagesOf<Options>().On("ButtonWasPressed", &Options::Pressed).Build();
        return table;
    }
    // Set anew by each of the two opening buttons, and read when the popup closes.
    bool fromPause = false;  // closing goes back to the pause popup

    void Pressed(const std::string& name) {
        Menus* m = Menus::Menu;
        // Handles only names that begin with "Options"; the "Pause" press sent from the close
        // branch below therefore does nothing if it comes back here.
        if (!m || name.rfind("Options", 0) != 0) return;
        if (name == "OptionsOpen" || name == "OptionsPause") {
            fromPause = name == "OptionsPause";
            if (fromPause) m->HidRec("Popup");
            m->ShoRec("Options");
        } else if (name == "OptionsSound") {
            m->ToggleSounds();
        } else if (name == "OptionsMusic") {
            m->ToggleMusic();
        } else if (name == "OptionsLanguage") {
            const std::string next = NextLanguage(Settings::Language);
            Saver::Set("DesktopLanguage", next);
            Device::SetSystemLanguage(next);
            Settings::Language = next;
            // A copy, taken before LoadResource puts the new language in place: Relabel needs the
            // old texts to find the keys behind what is on screen.
            const auto before = Loc::LocalizationDictionary;
            Loc::LoadResource();
            Relabel(before);
        } else if (name == "OptionsQuality") {
            // The last entry not above the current level wins, and its successor is taken: 1 gives
            // 3, 3 gives 5, 5 wraps to 1. A level between the steps moves up as well, so 2 gives
            // 3; one below 1 gives 1.
            int q = kQualities[0];
            for (size_t i = 0; i < kQualities.size(); ++i)
                if (Settings::Quality >= kQualities[i]) q = kQualities[(i + 1) % kQualities.size()];
            Saver::Set("DesktopQuality", q);
            // Set before ApplyQuality, which reads Settings::Quality. The renderer reads it at the
            // start of each frame, so samples, shadows and scale follow with the next one.
            Settings::QualityChoice = Settings::Quality = q;
            ApplyQuality();
        } else if (name == "OptionsFullscreen") {
            if (SDL_Window* w = SDL_GL_GetCurrentWindow()) {
                const bool full = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
                SDL_SetWindowFullscreen(w, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
        } else if (name == "OptionsQuit") {
            m->HidRec("Options");
            AskBeforeQuit();
            return;
        } else if (name == "OptionsClose") {
            m->HidRec("Options");
            // Goes back only if the "Pause" object is still active; the popup is brought back by
            // sending the menus the same press that the pause button would.
            if (fromPause && Active("Pause")) {
                Menus::SelectedButton = "Pause";
                m->object()->SendMessage("ButtonWasPressed", std::string("Pause"), Receiver::Optional);
            }
            return;
        }
        Refresh();
    }

    // Applied at once, without loading the scene again (the game's framework lives for the
    // whole run): every text on the screens that reads as a text of the old language (as is,
    // or in capitals as the menus show keys written in capitals) becomes the same text of the
    // new one. Texts the screens write themselves follow when they are next written.
    static void Relabel(const std::unordered_map<std::string, std::string>& before) {
        // Reverse maps from shown text to key. emplace keeps the first key met, so keys sharing
        // one old text all resolve to a single key.
        std::unordered_map<std::string, std::string> keyOf, keyOfUpper;
        for (auto& [key, text] : before) {
            if (text.empty()) continue;
            keyOf.emplace(text, key);
            keyOfUpper.emplace(Unicode::ToUpper(text), key);
        }
        Scene* scene = Engine::ActiveScene();
        if (!scene) return;
        scene->ForEach([&](Object* o) {
            Text* t = o->Get<Text>();
            if (!t || t->text.empty()) return;
            if (auto it = keyOf.find(t->text); it != keyOf.end()) t->text = Loc::L(it->second);
            else if (auto up = keyOfUpper.find(t->text); up != keyOfUpper.end()) t->text = Unicode::ToUpper(Loc::L(up->second));
        });
    }

    // The same rule as the game scene's start-up: the finer field and the lens flare above
    // quality 2.
    static void ApplyQuality() {
        const bool fine = Settings::Quality > 2;
        Scene* scene = Engine::ActiveScene();
        Object* field = Engine::FindIncludingInactive("Field");
        const char* material = fine ? "FieldHQ" : "Grass";
        // The material is looked for before it is indexed, so a scene without it keeps the field's
        // present material and gains no empty entry.
        if (field && scene && scene->materials.count(material))
            if (auto* r = field->Get<MeshRenderer>()) r->material = scene->materials[material];
        if (Object* flare = Engine::FindIncludingInactive("FlareObject")) flare->SetActive(fine);
    }

    // Static, so that the frame hook can call it without an instance. A label that is not found is
    // skipped.
    static void Refresh() {
        for (const char* b : {"OptionsSound", "OptionsMusic", "OptionsLanguage", "OptionsQuality", "OptionsFullscreen"})
            if (Ref<Text> t = Menus::FindText(std::string(b) + "Text")) t->text = OptionsLabel(b);
    }
};
}  // namespace

// Steps one place on and wraps at the end: "Chinese" gives "English". An unlisted name gives the
// first entry.
std::string NextLanguage(const std::string& language) {
    for (size_t i = 0; i < kLanguages.size(); ++i)
        if (language == kLanguages[i].name) return kLanguages[(i + 1) % kLanguages.size()].name;
    return kLanguages[0].name;
}

std::string OptionsLabel(const std::string& button) {
    if (button == "OptionsSound") return Loc::L("Sound") + ": " + OnOff(!Menus::MuteSounds);
    if (button == "OptionsMusic") return Loc::L("Music") + ": " + OnOff(!Menus::MuteMusic);
    if (button == "OptionsLanguage") {
        for (const Language& l : kLanguages)
            if (Settings::Language == l.name) return l.shown;
        return Settings::Language;
    }
    if (button == "OptionsQuality")
        return Loc::L("Quality") + ": " +
               Loc::L(Settings::Quality >= 5 ? "QualityHigh" : Settings::Quality >= 3 ? "QualityMedium" : "QualityLow");
    if (button == "OptionsFullscreen") {
        SDL_Window* w = SDL_GL_GetCurrentWindow();
        return Loc::L("Fullscreen") + ": " + OnOff(w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0);
    }
    return "";
}

// The default quality is set first and replaced only by a stored value from 1 to 5. An unlisted
// language or a value out of range is logged and otherwise ignored, so a damaged save still starts
// the game.
void ApplyStoredOptions() {
    Saver::VerifySaver();
    const std::string language = Saver::Get("DesktopLanguage");
    if (!language.empty()) {
        bool known = false;
        for (const Language& l : kLanguages) known = known || language == l.name;
        if (known) Device::SetSystemLanguage(language);
        else Log::Warning("DesktopLanguage: not a language of the game");
    }
    Settings::QualityChoice = DefaultQuality(Device::ScreenWidth(), Device::ScreenHeight());
    if (auto q = Saver::TryGetInt("DesktopQuality")) {
        if (*q >= 1 && *q <= 5) Settings::QualityChoice = *q;
        else Log::Warning("DesktopQuality: out of range");
    }
}

int DefaultQuality(int width, int height) {
    // Multiplied in 64 bits so that large sizes cannot overflow an int. It is the pixel count that
    // decides: 1366 × 768 is 1049088, below 2073600, and gets 3; 1920 × 1080 itself gets 1.
    return int64_t(width) * height >= int64_t(1920) * 1080 ? kQualities[0] : kQualities[1];
}

void WatchOptions() {
    // The lambda is mutable because `watched` lives in it from frame to frame and remembers which
    // menus object was last set up.
    Engine::AddFrameHook("desktop-options", [watched = Ref<Object>{}](float) mutable {
        Menus* m = Menus::Menu;
        if (!m || m->IsNewUI()) return;
        if (!watched || watched.get() != m->object()) {
            watched = m->object()->ref();
            // Checked before adding, since a second handler on the object would act on each press
            // twice and undo every toggle.
            if (!m->object()->Get<Options>()) m->object()->Add<Options>();
        }
        // The buttons that open the popup: on the main menu and on the pause popup.
        const bool onMain = Active("Main") && !Active("Options");
        Show("OptionsOpen", onMain);
        Show("OptionsOpenIcon", onMain);
        const bool onPause = PauseShowing();
        Show("OptionsPause", onPause);
        Show("OptionsPauseIcon", onPause);
        if (Active("Options")) Options::Refresh();
    });
}

}  // namespace desktop
