#include "framework/settings.h"

#include <clocale>
#include <locale>

#include "career/saver.h"
#include "launch/app.h"
#include "platform/device.h"
#include "platform/message.h"
#include "platform/time.h"
#include "platform/unicode.h"

using namespace engine;

const MessageTable& Settings::Messages() const {
    static const auto table = MessagesOf<Settings>().On("ReceiveLanguage", &Settings::ReceiveLanguage).Build();
    return table;
}

// Device set-up: number format, configuration, save store, device id, density, scale,
// quality and language, in that order.
void Settings::Awake() {
    // Numbers are read and written with a decimal point on every device. The game formats
    // through fmt and parses through fast_float, which never consult the locale; the C
    // locale is pinned as well for any library that does.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale::classic());
    // The frame loop runs at its fixed 60 frames per second already.
    Initialize();
    Saver::VerifySaver();

    std::string cleaned = CleanDeviceId(Device::Id());
    std::string stored = Saver::Get("StoredDeviceID");
    if (!stored.empty()) {
        DeviceID = stored;
    } else {
        DeviceID = cleaned;
        Saver::Set("StoredDeviceID", cleaned);
    }

    DPI = Device::Dpi();
    GetScale();
    Quality = QualityChoice > 0 ? QualityChoice : Scale <= 1 ? 1 : 5;
    if (InEditor) DPI = 326;
    if (DPI == 0) DPI = 163;
    SetLanguage();
}

// Writes the backup copy once a minute unless a focus loss asked for a pause.
void Settings::Update() {
    float now = Time::TimeF();
    if (now - BackupTime > 60 && !(BackupDelay > 0)) {
        BackupTime = now;
        Saver::Save(true);
    }
    BackupDelay -= Time::DeltaTime();
}

// Saves when the application goes to the background, and holds the next backup off.
void Settings::OnApplicationFocus(bool focused) {
    if (focused || InEditor) return;
    BackupDelay = 2;
    Saver::Save();
}

void Settings::Initialize() {
    if (initialized_) return;
    initialized_ = true;
    App::InitializeMetadata();
    App::Initialize();
}

// The art scale against the reference screen of 320 by 480, and the picture variant it picks.
void Settings::GetScale() {
    float W = float(Device::ScreenWidth()), H = float(Device::ScreenHeight());
    if (W <= 0 || H <= 0) {
        Scale = 1;
    } else if (App::IsPortrait) {
        Scale = H / W > 1.5f ? W / 320.0f : H / 480.0f;
    } else {
        Scale = W / H > 1.5f ? H / 320.0f : W / 480.0f;
    }
    if (Scale <= 1) {
        Suffix = "";
        SuffixInteger = 1;
    } else if (Scale <= 2) {
        Suffix = "@2x";
        SuffixInteger = 2;
    } else {
        Suffix = "@2x~ipad";
        SuffixInteger = 4;
    }
}

// The device language when the app supports it, else English.
void Settings::SetLanguage() {
    const std::string& device = Device::SystemLanguage();
    for (const std::string& lang : App::SupportedLanguages) {
        if (lang != device) continue;
        if (device != "Chinese" || !ChineseTraditional) Language = device;
        else Language = SupportsTraditionalChinese() ? "ChineseTraditional" : "English";
    }
    if (Language.empty()) Language = "English";
    if (InEditor) Language = "English";
}

bool Settings::SupportsTraditionalChinese() {
    for (const std::string& lang : App::SupportedLanguages)
        if (lang == "ChineseTraditional") return true;
    return false;
}

void Settings::ReceiveLanguage(const std::string&) { ChineseTraditional = true; }

void Settings::InitializeTarvolinSDK() {}

std::string Settings::CleanDeviceId(const std::string& raw) {
    return Unicode::RegexReplace(raw, "[^\\w\\._]", "");
}

void Settings::ResetForTests() {
    DPI = 0;
    Scale = 1;
    Suffix = "";
    SuffixInteger = 1;
    Quality = 1;
    QualityChoice = 0;
    Language = "";
    DeviceID = "";
    ChineseTraditional = false;
}
