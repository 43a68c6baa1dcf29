// Leaving the game for another app: the store rating, the two share pages, e-mail and text
// messages, and the store links of this game. Every link goes to the platform's URL opener
// (engine::Links) and nothing waits for an answer. Texts that end up in a link are escaped
// with the one request escaping the server also uses (services/protocol.h), so a name typed by
// a player or received from another cannot add a parameter, a fragment or a second address.
#include <fmt/format.h>

#include "framework/loc.h"
#include "framework/menus.h"
#include "launch/app.h"
#include "platform/links.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "services/protocol.h"

using namespace engine;

namespace {
// Our store accounts: the affiliate tag of the Amazon links and the campaign token of the
// App Store links.
constexpr const char* kAmazonAffiliateTag = "quorvane-20";
constexpr const char* kAppleAffiliateToken = "1010lQrv";

constexpr const char* kGooglePlay = "https://play.google.com";
constexpr const char* kAmazonApp = "amzn://";                      // the Amazon store app's own links
constexpr const char* kAmazonWeb = "https://www.amazon.com";       // its web store
constexpr const char* kAppStore = "https://apps.apple.com";
constexpr const char* kWindowsStore = "https://www.microsoft.com";
constexpr const char* kFacebook = "https://www.facebook.com";
constexpr const char* kTwitter = "https://twitter.com";

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
        out.append(s, pos, hit - pos).append(to);
    return out.append(s, pos, std::string::npos);
}

void SendToFramework(const char* message, engine::MsgArg arg = {}) {
    if (Menus::Menu) Menus::Menu->object()->SendMessage(message, std::move(arg), Receiver::Optional);
}
}  // namespace

// ---- storefront ----

// Which Android store this build was made for, from the designation resource. A missing
// resource counts as Google for this call only (the next one looks again); a text that names
// no store is warned about once and counts as Google for the run.
Menus::AndroidStorefronts Menus::AndroidStorefront() {
    if (AndroidStorefrontRead) return RetainedAndroidStorefront;
    std::optional<std::string> text = Resources::LoadText(AndroidStorefrontPath);
    if (!text) {
        Log::Error("Missing Android storefront designation file. Run Tarvolin -> Set Up Platform");
        return AndroidStorefronts::Google;
    }
    const std::string_view name = engine::text::Trim(*text);
    if (name == "Google" || name == "0") {
        RetainedAndroidStorefront = AndroidStorefronts::Google;
    } else if (name == "Amazon" || name == "1") {
        RetainedAndroidStorefront = AndroidStorefronts::Amazon;
    } else {
        Log::Warning(fmt::format("{}: names no storefront; Google is used", AndroidStorefrontPath));
        RetainedAndroidStorefront = AndroidStorefronts::Google;
    }
    AndroidStorefrontRead = true;
    return RetainedAndroidStorefront;
}

bool Menus::OnGoogleStorefront() { return AndroidStorefront() == AndroidStorefronts::Google; }

// ---- rating ----

// Asked once, after a won match with more than 6 wins (the game decides when).
void Menus::RateApp() {
    if (NewUI) {
        Popup(Loc::L("RateHead") + " " + Loc::L("RateBody"), [this](bool choice) { NewRate(choice); });
        return;
    }
    Popup2(Loc::L("RateHead"), Loc::L("RateBody"), "Rate", Loc::L("Rate"), Loc::L("No"));
}

void Menus::NewRate(bool Choice) {
    if (Choice) Rate();
    SendToFramework("RatingPopupDismissed", Choice);
}

void Menus::Rate() {
    SendToFramework("RatedApp");
    Links::OpenURL(OnGoogleStorefront() ? GenerateGoogleLink(App::BundleID) : GenerateAmazonLink(App::BundleID));
}

bool Menus::ShowiOSNativeRate() { return false; }

// ---- sharing, e-mail and text messages ----

void Menus::ShareFacebook(const std::string& Link) {
    Links::OpenURL(std::string(kFacebook) + "/sharer/sharer.php?u=" + protocol::EscapeURL(Link));
    SendToFramework("ShareCompleted");
}

void Menus::ShareTwitter(const std::string& Link) {
    Links::OpenURL(std::string(kTwitter) + "/intent/tweet?text=" + NEscapeURL(Link));
    SendToFramework("ShareCompleted");
}

// The message goes in as the caller wrote it; nothing in this game sends one.
void Menus::SendText(const std::string& Message) { Links::OpenURL("sms:?body=" + Message); }

void Menus::SendEmail(const std::string& Subject, const std::string& Body) { SendEmail(Subject, Body, "", false); }

void Menus::SendEmail(const std::string& Subject, const std::string& Body, bool IncludeDownloadLinks) {
    SendEmail(Subject, Body, "", IncludeDownloadLinks);
}

// Subject and body are escaped; the block of download links is ours and goes in as it is.
void Menus::SendEmail(const std::string& Subject, const std::string& Body, const std::string& PicPath,
                      bool IncludeDownloadLinks) {
    const std::string subject = NEscapeURL(Subject);
    std::string body = NEscapeURL(Body);
    if (IncludeDownloadLinks) body += "\n\n" + GenerateAllLinks();
    if (!PicPath.empty()) {
        Log::Error("Can't send email with attachment on Android");
        return;
    }
    Links::OpenURL("mailto:?subject=" + subject + "&body=" + body);
}

void Menus::SavePic(const std::string&) {}

// ---- store links ----

std::string Menus::GenerateGoogleLink(const std::string& ID) {
    return std::string(kGooglePlay) + "/store/apps/details?id=" + ID;
}

std::string Menus::GenerateAmazonLink(const std::string& ID) {
    return std::string(kAmazonApp) + "apps/android?p=" + ID + "&tag=" + kAmazonAffiliateTag;
}

std::string Menus::GenerateiOSLink(const std::string& ID) {
    return std::string(kAppStore) + "/app/id" + ID + "?at=" + kAppleAffiliateToken + "&ct=" + App::PushName + ID;
}

// Where to get the game, one store a line; on the Amazon storefront only Amazon's line, which
// then starts with its line break.
std::string Menus::GenerateAllLinks() {
    std::string links;
    if (AndroidStorefront() != AndroidStorefronts::Amazon) {
        links += std::string("iOS: ") + kAppStore + "/app/id" + App::AppleID;
        links += "\nGoogle Play: " + GenerateGoogleLink(App::BundleID);
        if (!App::WindowsStoreBundleID.empty())
            links += std::string("\nWindows Store: ") + kWindowsStore + "/windows/app/" + App::WindowsStoreBundleID;
    }
    links += std::string("\nAmazon: ") + kAmazonWeb + "/gp/mas/dl/android?p=" + App::BundleID + "&tag=" +
             kAmazonAffiliateTag;
    return links;
}

// ---- escaping ----

// The request escaping without "~" and with every blank as "%20" (mail clients and share
// pages do not all read "+" as a blank).
std::string Menus::NEscapeURL(const std::string& str) {
    if (str.empty()) return "";
    std::string kept;
    kept.reserve(str.size());
    for (char c : str)
        if (c != '~') kept += c;
    return ReplaceAll(protocol::EscapeURL(kept), "+", "%20");
}

// The reverse; a broken "%" sequence is kept as it stands.
std::string Menus::NUnEscapeURL(const std::string& str) {
    if (str.empty()) return "";
    return protocol::UnescapeURLOr(ReplaceAll(str, "%20", "+"));
}
