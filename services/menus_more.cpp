// The more-apps screen: our other apps (App::MoreApps), each with its picture, a "coming
// soon" mark where the app is not in this storefront, and a tap that opens its store page.
// New UI: buttons named "MoreButton" under "MoreButtons". Old UI: images named "MORE" + the
// entry number whose picture token is 'MORE'.
#include <algorithm>

#include <fmt/format.h>

#include "framework/menus.h"
#include "launch/app.h"
#include "platform/links.h"
#include "platform/log.h"
#include "platform/text.h"

using namespace engine;

namespace {
// The entry a name ends with ("MORE3" is entry 3), or -1.
int EntryOf(const std::string& name) {
    if (name.empty()) return -1;
    return engine::text::ParseInt(std::string_view(name).substr(name.size() - 1), 0, 9).value_or(-1);
}

bool IsEntry(int MoreNumber) { return MoreNumber >= 0 && size_t(MoreNumber) < App::MoreApps.size(); }

// A button's tap on our app; a later set-up finds and replaces exactly this listener, so a
// tap never opens the page twice.
struct MoreTap {
    Ref<Menus> menus;
    int number = 0;
    void operator()() const {
        if (menus) Menus::MoreLinkOpen(number);
    }
};
}  // namespace

// The package of an entry in this build's storefront; "" when it has none there (or no such
// entry).
std::string Menus::MoreBundleID(int MoreNumber) {
    if (!IsEntry(MoreNumber)) return "";
    const MoreApp& app = App::MoreApps[size_t(MoreNumber)];
    return OnGoogleStorefront() ? app.BundleIDGoogle : app.BundleIDAmazon;
}

// New UI, from the menu-tree walk: the buttons in their order, one entry each.
void Menus::SetupMoreButtons(Object* moreButtons) {
    MoreButtons.clear();
    MoreCheckmarks.clear();
    if (!moreButtons) return;
    std::vector<Object*> buttons;
    for (Object* child : moreButtons->children())
        if (child->name == "MoreButton") buttons.push_back(child);
    MoreCheckmarks.resize(buttons.size());
    for (Object* b : buttons) MoreButtons.push_back(b->GetRef<Button>());
    Ref<Menus> self = SelfRef();
    for (size_t i = 0; i < buttons.size() && i < App::MoreApps.size(); ++i) {
        Object* button = buttons[i];
        const MoreApp& app = App::MoreApps[i];
        if (Image* img = button->Get<Image>()) {
            img->picture = FindPicture("More" + app.ImageName);
            if (img->picture.empty()) Log::Error("Couldn't find texture with name: More" + app.ImageName);
        }
        const bool unavailable = MoreBundleID(int(i)).empty();
        Object* comingSoon = FindActiveOrInactive(button, "MoreComingSoon");
        if (Object* check = FindActiveOrInactive(button, "MoreCheckmark")) MoreCheckmarks[i] = check->ref();
        if (!comingSoon || !comingSoon->Get<Text>()) {
            Log::Error("Missing MoreComingSoon text on " + app.ImageName);
            return;
        }
        comingSoon->SetActive(unavailable);
        if (Button* tap = button->Get<Button>()) {
            tap->interactable = !unavailable;
            auto& taps = tap->onClick;
            taps.erase(std::remove_if(taps.begin(), taps.end(),
                                      [](const auto& f) { return f.template target<MoreTap>() != nullptr; }),
                       taps.end());
            tap->AddListener(MoreTap{self, int(i)});
        }
    }
    if (buttons.size() > App::MoreApps.size())
        Log::Error(fmt::format("Expecting {} App.MoreApps entries. Only {} present", buttons.size(),
                               App::MoreApps.size()));
}

// Old UI, from the image layout: the picture of "MOREk", greyed with its texts showing when
// entry k is not in this storefront.
std::string Menus::MorePictureName(Object* image) {
    const std::string first = image ? NameTokens(image->name)[0] : std::string();
    const int k = EntryOf(first);
    if (!IsEntry(k)) {
        Log::Error(fmt::format("{}: no App.MoreApps entry for this image", first));
        return "";
    }
    if (MoreBundleID(k).empty()) {
        if (Image* img = image->Get<Image>()) img->color = {0.2f, 0.2f, 0.2f, 0.5f};
        for (Object* child : image->children()) {
            child->SetActive(true);
            if (Text* t = child->Get<Text>()) t->color.a = 0.9f;
        }
    }
    return "More" + App::MoreApps[size_t(k)].ImageName;
}

void Menus::MoreWasPressed(const std::string& Name) {
    if (Begins("MORE", Name)) MoreLink(Name);
}

void Menus::MoreLink(const std::string& ImageName) { MoreLinkOpen(EntryOf(ImageName)); }

// The entry's store page in this build's storefront; nothing for an app that is not there.
void Menus::MoreLinkOpen(int MoreNumber) {
    const std::string id = MoreBundleID(MoreNumber);
    if (id.empty()) return;
    Links::OpenURL(OnGoogleStorefront() ? GenerateGoogleLink(id) : GenerateAmazonLink(id));
}

// A checkmark on each of our apps that is installed on this device.
int Menus::MoreCheckmarksUpdate() {
    int shown = 0;
    for (size_t i = 0; i < MoreCheckmarks.size(); ++i) {
        Object* check = MoreCheckmarks[i].get();
        if (!check) continue;
        const bool installed = IsAppInstalled(MoreBundleID(int(i)));
        check->SetActive(installed);
        if (installed) ++shown;
    }
    return shown;
}

bool Menus::IsAppInstalled(const std::string& bundleID) {
    return !bundleID.empty() && Links::IsAppInstalled(bundleID);
}
