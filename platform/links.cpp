#include "platform/links.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "platform/log.h"

namespace engine::Links {
namespace {
Recorder g_recorder;
std::optional<std::vector<std::string>> g_installedForTests;

// The scheme of a URL in lower case, empty when the text does not start with one.
std::string SchemeOf(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        char c = url[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return {};
        scheme += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return scheme;
}

// Why a URL may not leave the game, or null when it may: its scheme must be one of ours.
const char* RefusalOf(const std::string& url) {
    static const char* kSchemes[] = {"http", "https", "mailto", "sms", "market", "amzn"};
    std::string scheme = SchemeOf(url);
    if (scheme.empty()) return "it names no scheme";
    bool known = std::any_of(std::begin(kSchemes), std::end(kSchemes), [&](const char* s) { return scheme == s; });
    return known ? nullptr : "its scheme is not one the game opens";
}

// True for the bytes that may stand in a URI as they are (unreserved, reserved and "%").
bool IsUriByte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    for (const char* p = "-._~:/?#[]@!$&'()*+,;=%"; *p; ++p)
        if (c == static_cast<unsigned char>(*p)) return true;
    return false;
}
}  // namespace

bool IsAllowedURL(const std::string& url) { return RefusalOf(url) == nullptr; }

bool OpenURL(const std::string& url) {
    if (const char* why = RefusalOf(url)) {
        Log::Warning(fmt::format("Links: refused to open a link: {}", why));
        return false;
    }
    if (g_recorder) {
        g_recorder(url);
        return true;
    }
    return Backend::Launch(ToSystemURL(url));
}

std::string ToSystemURL(const std::string& url) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        if (IsUriByte(c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool IsAppInstalled(const std::string& packageId) {
    if (g_installedForTests)
        return std::find(g_installedForTests->begin(), g_installedForTests->end(), packageId) !=
               g_installedForTests->end();
    return Backend::IsInstalled(packageId);
}

void SetInstalledAppsForTests(std::vector<std::string> packageIds) { g_installedForTests = std::move(packageIds); }
void ClearInstalledAppsForTests() { g_installedForTests.reset(); }
void SetRecorder(Recorder recorder) { g_recorder = std::move(recorder); }

}  // namespace engine::Links
