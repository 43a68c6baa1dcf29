// Data consent: before any advert is asked for, the advertising network's lookup says whether
// the player is in the region whose law asks for a choice about personalised data; if so and
// no choice is stored, the consent screen asks. "DataConsent" in the save store: 0 undecided,
// 1 declined, 2 accepted, 4 not required.
#include <functional>

#include "career/saver.h"
#include "launch/splash.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/links.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/widgets.h"
#include "services/server_url.h"

using namespace engine;

namespace {

constexpr const char* kConsentKey = "DataConsent";
constexpr const char* kConsentField = "is_request_in_eea_or_unknown";
constexpr float kLookupSeconds = 10;

// The first object named `name` below `root` (children before grandchildren of later ones).
Object* FindBelow(Object* root, const std::string& name) {
    if (!root) return nullptr;
    for (Object* c : root->children()) {
        if (c->name == name) return c;
        // Searches below this child before looking at its next sibling, so a match under the first
        // child wins over a second child of the same name.
        if (Object* o = FindBelow(c, name)) return o;
    }
    return nullptr;
}

// A missing button is logged and skipped, so the other buttons still get their actions.
void Hook(Object* menu, const char* name, std::function<void()> action) {
    Object* o = FindBelow(menu, name);
    Button* b = o ? o->Get<Button>() : nullptr;
    if (!b) {
        Log::Warning(std::string("Data consent screen: no button ") + name);
        return;
    }
    b->AddListener(std::move(action));
}

void ShowIf(Object* menu, const char* name, bool on) {
    if (Object* o = FindBelow(menu, name)) o->SetActive(on);
}

}  // namespace

std::string Splash::ConsentLookupAddress() const {
    return DataConsentLookupURL.empty() ? ServerRoot() + "/consent" : DataConsentLookupURL;
}

// The key includes the closing quote and the colon, so a blank between those two gives Missing,
// while blanks after the colon are trimmed. Only the start of the value is compared, so "false}"
// reads as OutsideRegion; null or a quoted "true" gives Unknown.
Splash::ConsentAnswer Splash::ReadConsentAnswer(const std::string& searched, const std::string& read) {
    const std::string key = std::string(kConsentField) + "\":";
    if (searched.find(key) == std::string::npos) return ConsentAnswer::Missing;
    const size_t at = read.find(key);
    if (at == std::string::npos) return ConsentAnswer::Missing;
    const std::string_view value = text::Trim(std::string_view(read).substr(at + key.size()));
    if (text::StartsWith(value, "false")) return ConsentAnswer::OutsideRegion;
    if (text::StartsWith(value, "true")) return ConsentAnswer::InRegion;
    return ConsentAnswer::Unknown;
}

// Stores and saves the choice first, then hides the screen; the hiding is what lets the waiting
// InitializeDataConsent, and so the launch, go on.
void Splash::AcceptConsent() {
    Saver::SetInt(kConsentKey, 2);
    Saver::Save();
    if (DataConsentMenu) DataConsentMenu->SetActive(false);
}

void Splash::DeclineConsent() {
    Saver::SetInt(kConsentKey, 1);
    Saver::Save();
    if (DataConsentMenu) DataConsentMenu->SetActive(false);
}

void Splash::OpenPrivacyPolicy(const std::string& url) { Links::OpenURL(url); }

// A timeout, a failed request or an unreadable answer stores nothing and lets the launch continue,
// so an undecided player is looked up again at the next start.
Routine Splash::InitializeDataConsent() {
    Object* ui = Engine::FindIncludingInactive("DataConsentUI");
    Object* menu = ui ? ui->FindChild("DataConsent") : nullptr;
    if (!menu) {
        Log::Error("Missing data consent UI");
        co_return;
    }
    // Setting this and hiding the menu also lets AnimateLoadingBar begin the fill's creep; without
    // the screen the fill waits for the scene load.
    DataConsentMenu = menu->ref();
    menu->SetActive(false);
    Hook(menu, "AcceptButton", [this] { AcceptConsent(); });
    Hook(menu, "DeclineButton", [this] { DeclineConsent(); });
    // Takes its own copy of the address, so a later change to PrivacyPolicyURL does not reach the
    // button.
    Hook(menu, "PrivacyPolicyButton", [url = PrivacyPolicyURL] { OpenPrivacyPolicy(url); });
    // This game ships on Android only.
    ShowIf(menu, "PrivacyTextAndroid", true);
    ShowIf(menu, "PrivacyTextiOS", false);

    const bool debug = Device::IsDevelopmentBuild() && DebugDataConsent;
    // A stored 4 ends the step as well, so a player once found outside the region is not looked up
    // again.
    if (Saver::GetInt(kConsentKey) != 0 && !debug) co_return;

    const HttpRequestPtr request = Http::Get(ConsentLookupAddress());
    float waited = 0;
    while (!request->IsDone() && waited < kLookupSeconds) {
        co_await NextFrame();
        waited += Time::DeltaTime();
    }
    // Asks the request rather than the clock, so an answer that arrives on the last frame still
    // counts.
    if (!request->IsDone()) {
        Log::Error("Data consent error - Server didn't respond in time");
        request->Abort();
        co_return;
    }
    if (!request->Error().empty() || request->Status() < 200 || request->Status() >= 300) {
        Log::Error("Data consent error - Web request error");
        co_return;
    }
    const std::string answer = request->Text();
    std::string read = answer;
    if (debug) {
        // Only the text the value is read from is replaced. The real answer must still contain the
        // field, or the result is Missing and no screen opens.
        read = std::string("{\"") + kConsentField + "\":true}";
        co_await Wait(2);
    }
    switch (ReadConsentAnswer(answer, read)) {
    case ConsentAnswer::OutsideRegion:
        Saver::SetInt(kConsentKey, 4);  // reaches the disk with the next save
        break;
    case ConsentAnswer::InRegion: {
        // Read again because time has passed: outside debug it was 0 above, so this skips the
        // screen only if a choice was stored meanwhile.
        const int32_t stored = Saver::GetInt(kConsentKey);
        if ((stored == 1 || stored == 2) && !debug) break;
        menu->SetActive(true);
        // Either choice button ends this wait, and so does the loss of the menu; opening the
        // privacy policy leaves the screen up.
        const Ref<Object> shown = menu->ref();
        while (shown && shown->activeSelf()) co_await NextFrame();
        break;
    }
    default:
        break;
    }
}
