// Splash: the one script of the launch scene (scene 0). It shows our maker's animated logo over
// the game's splash picture with a pulsing loading bar, brings the services up in a fixed
// order (the first unlock check, data consent, adverts, achievements, localization, the game
// service, the launch server check, a short wait for the advertising SDK) and then loads the
// game scene (scene 1) while the bar follows the load. Only "Remote" outlives the scene.
//
//   splash.cpp          the launch order, the splash pictures, the loading bar, the scene load
//   splash_consent.cpp  data consent: the lookup, its plain-text answer, the consent screen
//   splash_check.cpp    the launch server check with its popup, retry and offline choice
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/http.h"
#include "platform/math.h"
#include "platform/script.h"

namespace engine {
class Image;
}

class Splash : public engine::Script {
public:
    const char* TypeName() const override { return "Splash"; }
    const engine::MessageTable& Messages() const override;
    void Bind(engine::SceneBinder& b) override;

    // ---- scene settings ----
    int32_t QualityForAniso = 3;  // lowest quality level that keeps anisotropic filtering
    int32_t QualityForAA2 = 4, QualityForAA4 = 5;  // not read by this game
    bool WaitForXcodeStart = false;                // not read by this game
    engine::Color LoadingBarColor{1, 1, 1, 1};
    engine::Color LoadingBarFillColor{1, 1, 1, 1};
    float LoadingBarWidth = 0;        // the fill's creeping base width, 0 to 80 units
    int32_t GameCenterWaitTime = 30;  // seconds the game-service sign-in may take
    bool DebugDataConsent = false;    // development builds: the lookup always asks
    bool RequireInternetCheckIn = false;
    bool AllowOfflinePlay = false;
    bool DebugAds = false;            // copied into the advert debug switch
    // Where the consent lookup is asked ("" : the game server's stand-in, "/consent" below its
    // root) and the privacy-policy document the consent screen opens.
    std::string DataConsentLookupURL;
    std::string PrivacyPolicyURL = "https://www.tarvolin.com/privacy-policy.pdf";

    // ---- found or made at run time ----
    engine::Ref<engine::Object> TarvolinSplash;   // "TarvolinSplashUI"
    engine::Ref<engine::Object> GameSplash;       // "GameSplashUI"
    engine::Ref<engine::Object> PopupMenu;        // the server-check popup
    engine::Ref<engine::Object> DataConsentMenu;  // the consent screen
    engine::Ref<engine::Image> LoadingBar, LoadingBarFill;

    // Canvas scaling as the launch sets it up: the reference resolution, which side it matches
    // (the height, else the width) and the screen pixels of one reference unit.
    struct CanvasScaling {
        engine::Vec2 reference{0, 0};
        bool matchHeight = false;
        float unitPixels = 1;
    };
    CanvasScaling TarvolinScaling, GameSplashScaling;

    // Render quality the launch decided (class-wide: the renderer reads it).
    static inline bool AnisotropicFiltering = true;
    static bool AdsReady();  // the framework's advertising SDK has come up

    void Start() override;
    engine::Routine Launch();                 // the launch order
    engine::Routine HandleSplashImages();
    engine::Routine AnimateLoadingBar();      // runs until the scene is replaced
    void InitializeQualitySettings();
    engine::Routine InitializeDataConsent();  // splash_consent.cpp
    engine::Routine InitializeServerCheck();  // splash_check.cpp
    void ChoosePlayOffline();
    void ChooseReCheckConnection();
    engine::Routine WaitForAds();
    engine::Routine LoadGameScene();
    engine::Routine InitializeGameCenter(int32_t waitSeconds);  // the game-service sign-in

    // The consent buttons.
    void AcceptConsent();
    void DeclineConsent();
    static void OpenPrivacyPolicy(const std::string& url);

    // What the consent answer says, read as plain text: the field name, a double quote and a
    // colon, then (blanks skipped) "true" or "false". `searched` is the answer as received,
    // `read` the text the value is taken from (the same unless a development aid replaced it).
    enum class ConsentAnswer { Missing, InRegion, OutsideRegion, Unknown };
    static ConsentAnswer ReadConsentAnswer(const std::string& searched, const std::string& read);

    // The fill's width in reference units (what the scene shows, divided by the unit size).
    float FillWidthUnits() const;
    std::string ConsentLookupAddress() const;

    static void ResetForTests();

private:
    void StartAds();      // the framework's advertising start-up, with the debug switch
    void ApplyFillWidth(float units);
    float alpha_ = 0, cycle_ = 0;
    bool sceneLoading_ = false;
};
