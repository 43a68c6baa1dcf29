// Settings: the per-device values that the whole game reads (device id, screen density, art
// scale and picture suffix, render quality, interface language), set up when the component
// is created, and the once-a-minute backup of the save store. The launch object and the game
// scene's "Camera" each carry one; the values are class-wide, so both share them.
#pragma once
#include <cstdint>
#include <string>

#include "platform/script.h"

class Settings : public engine::Script {
public:
    const char* TypeName() const override { return "Settings"; }
    const engine::MessageTable& Messages() const override;

    // ---- device values (class-wide) ----
    static inline float DPI = 0;
    static inline float Scale = 1;
    static inline std::string Suffix = "";
    static inline int32_t SuffixInteger = 1;
    static inline int32_t Quality = 1;
    static inline int32_t QualityChoice = 0;  // the player's own choice (desktop settings); 0: by the screen
    static inline std::string Language = "";
    static inline std::string DeviceID = "";
    static inline bool ChineseTraditional = false;
    // There is no engine editor in this program; kept for the rules that depend on it.
    static inline bool InEditor = false;

    // ---- backups (per component) ----
    float BackupTime = 0;
    float BackupDelay = 0;

    void Awake() override;    // the device set-up
    void Update() override;   // the backup clock
    void OnApplicationFocus(bool focused) override;

    static void Initialize();     // the app configuration, once per process
    static void GetScale();
    static void SetLanguage();
    static bool SupportsTraditionalChinese();
    void ReceiveLanguage(const std::string& Message);  // from a platform component
    static void InitializeTarvolinSDK();               // the launch scene's hook; no effect
    static std::string CleanDeviceId(const std::string& raw);  // keeps word characters, '.', '_'
    static void ResetForTests();

private:
    static inline bool initialized_ = false;
};
