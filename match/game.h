// The game script: the match half of the "Camera" object. It sets a match up and tears it down,
// reads the player's swipe into a kick, blows the wind, judges both sides' kicks, keeps the
// score, streaks and fire, kicks for the opponent and records and replays matches.
//
// One class, declared here once; each feature's methods live in their own file:
//   game_lifecycle.cpp  match set-up, clock, names        game_kick.cpp     swipe, kick, camera
//   game_wind.cpp       wind                              game_results.cpp  make or miss, score
//   game_opponent.cpp   the opponent's kicks              game_record.cpp   match record, replay
//   game_hooks.cpp      calls into the menus, career and services (hand-over point)
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "match/match_state.h"
#include "platform/math.h"
#include "platform/media.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/script.h"
#include "platform/widgets.h"

// The shared match state (mode, seed, record...) is read through MatchState, the same
// class-wide fields the framework's Menus sees.
class Game : public engine::Script, public MatchState {
public:
    using Routine = engine::Routine;
    using Vec2 = engine::Vec2;
    using Vec3 = engine::Vec3;
    template <class T>
    using Ref = engine::Ref<T>;
    using MaterialPtr = std::shared_ptr<engine::Material>;

    const char* TypeName() const override { return "Game"; }
    const engine::MessageTable& Messages() const override;
    void Bind(engine::SceneBinder& b) override;
    void Update() override;  // the per-frame work (game_kick.cpp)

    // ==== match lifecycle (game_lifecycle.cpp) ====
    int YourScore = 0, OppScore = 0;
    std::string YourName, OppName;
    float TimeRemaining = 0;
    bool IsHalfWay = false;
    bool HoldAction = true;            // swipes and simulated kicks wait for the countdown
    bool IsSingle = false;             // against the local simulated opponent
    bool IsSeason = false, IsPlayoffs = false;
    int OpponentPopularity = 0;
    bool WonLastGame = false, OfferVideoGold = false;
    Ref<engine::Text> ScoreFontLeft, ScoreFontRight, NameFontLeft, NameFontRight, TimerFont;
    Ref<engine::Text> ScoreFontYou, ScoreFontOpp;  // the player's and the opponent's side, set per match
    Ref<engine::Image> Countdown3, Countdown2, Countdown1;
    std::string BeepLow, BeepHigh;     // countdown clips

    Routine BeginGame(int Mode);
    void ResetVariables();
    Routine SetupGame(int Mode);
    Routine RunTimer(float Duration);
    void SetNames(const std::string& message);
    void LoadingGame();
    void YouDisconnected();
    static std::string ClockText(float timeRemaining);  // ":40", ":7"; "" once below 0

    // ==== kick (game_kick.cpp) ====
    Ref<engine::Object> Ball, BallOpp, Shadow, ShadowOpp;
    MaterialPtr ShadowMat, ShadowMatOpp;
    Ref<engine::TrailRenderer> YourTrail, OppTrail;
    MaterialPtr YourTrailMat, OppTrailMat, BallMat, BallOppMat;
    std::vector<std::string> TrailTextures;  // one trail picture per ball type
    std::string SpecialBallTexture;          // the last ball type's picture
    std::vector<Ref<engine::Object>> BallParticlesYou, BallParticlesOpp;  // effect i: ball type i + 3
    Ref<engine::AudioSource> KickSource;
    std::vector<std::string> KickSounds;
    Ref<engine::Text> WindFont;
    Ref<engine::Image> GameOverVideoMenu, MainMoreBadge;
    Ref<engine::Text> GameOverVideoValue;
    engine::Color GameOverVideoCurrencyColor{1, 0.85f, 0.2f, 1};

    bool Kicked = false, MidSwipe = false;
    Vec2 TouchStart{}, LastTouchPosition{};
    float SpawnPosition = 26;
    float LastFire = 0;
    Vec2 CycleValue{};
    engine::Quat TargetRotation{};
    bool BallIsIn = false;
    float GameOverVideoFlash = 0;
    float YourAccuracy = 0.5f;

    void Kick(Vec2 Power);
    void SpawnBall();
    void ResetCamera();
    Routine CameraTrack(Ref<engine::Object> Target);
    void ChooseBall(bool IsYou, int Type);
    void SlideBall(const std::string& message);
    Routine BallSlideIn();
    void BallSlideOut();
    static float SwipeScale(float dpi) { return dpi / 163.0f; }
    static Vec2 HeadingMix(Vec2 power, float headingRadians);  // the pair turned by the camera
    static Vec3 KickVelocity(Vec2 pair, float upwardLoss = 0);  // units/s for a kick pair
    static Vec3 KickSpin(Vec2 pair);                            // radians/s

    // ==== wind (game_wind.cpp) ====
    Ref<engine::Object> FlagL, FlagR, WindArrow;
    MaterialPtr FlagMat;
    int TargetWindRotation = 0, TargetWindStrength = 0;
    int WindRotation = 0, WindStrength = 0;
    Vec2 WindVector{};
    float WindStrengthAttenuate = 0;   // display-only offset of the shown number
    float YourResistance = 0.35f, OppResistance = 0.5f;

    Routine SwirlWind();
    Routine ExecuteSwirlWind(float WaitTime);
    void ApplyWind();
    void ApplyWindOpp();
    Routine DisplayWind();
    struct WindPeriod { int rotation; int strength; float seconds; };
    static WindPeriod WindPeriodOf(int seedMagnitude, int n);          // period n of the course
    static Vec2 WindVectorOf(int rotationDegrees, int strength);
    static Vec3 WindForce(Vec2 windVector, float resistance, float height);  // on a ball at height
    static int ShownWind(int strength, float attenuate);                // the on-screen number

    // ==== results (game_results.cpp) ====
    int Makes = 0, Misses = 0, ConsecutiveMakesYou = 0;
    Ref<engine::Object> YourFire, OppFire, MissArrow;
    MaterialPtr MissArrowMat;
    std::vector<Ref<engine::ParticleSystem>> Fireworks;
    std::vector<std::string> FireworksSounds;
    std::string CrowdCheer, CrowdBoo, FireLight;

    Routine DetectResult();
    void IncrementScore(int Points);
    void Fire(const Ref<engine::Object>& WhichFire, bool EnableIt);
    void SetFire(const std::string& message);
    void TriggerFireworks();
    Routine ShowMissArrow(bool MissedLeft);
    static bool IsMake(Vec3 ballCentre);  // strict bounds at the result plane

    // ==== opponent (game_opponent.cpp) ====
    bool OpponentBallKicked = false, AcceptOppKick = false;
    float SpawnPositionOpp = 26;
    int ConsecutiveMakesOpp = 0;
    float OppDifficulty = 0.1f;

    Routine SpawnBallOpp();
    void ReceiveKickOpp(const std::string& message);
    Routine KickOpp(std::string message);
    void SimKickOpp();
    Routine DetectResultOpp();
    void OpponentScore(const std::string& message);
    static float SimAimSpread(float oppDifficulty, int windStrength);  // e is drawn in [-1-b, 1+b]
    // The simulated opponent's kick pair from a ball at `ball` with aim error e.
    static Vec2 SimKickPair(Vec3 ball, float e, Vec2 windVector, float oppResistance);

    // ==== record (game_record.cpp) ====
    void MatchPrefixGenerate();
    void MatchPrefixOpponent(const std::vector<std::string>& OpponentPrefix);
    Routine SimMatch();
    static constexpr int kBallTypes = 6;  // the last one is drawn with SpecialBallTexture

    // ==== screens: start-up, main menu, ticker, play, store, friends, games, achievements,
    //      tutorial, prize, pause (career/game_menu.cpp) ====

    // ==== screens: season and playoffs (career/game_season.cpp) ====

    // ==== screens: equipment (career/game_equipment.cpp) ====

    // ==== game over and rewards (career/game_over.cpp) ====

    // ==== calls into other subsystems (game_hooks.cpp: the hand-over point) ====
    // Each is the one place where the match reaches the framework, the career or the online
    // services; the bodies there are stand-ins until those subsystems are wired in.
    virtual void CheckButtons();                                   // framework touch dispatch
    virtual float ScreenDpi();                                     // the framework's DPI setting
    virtual void ShowMenu(const std::string& name);                // menu tree
    virtual void HideMenu(const std::string& name);
    virtual void RestartMenus();
    virtual void ShowScreen(const std::string& name);              // "Season", "Playoffs", "Play"
    virtual void ShowPopup(const std::string& head, const std::string& body);
    virtual std::string Localize(const std::string& key);
    virtual void FadeAudio(const std::string& source, float volume, float speed);  // "Music", "Crowd"
    virtual void RestartMusic();
    virtual void PlayEffect(const std::string& clip, float volume);  // the framework's effects source
    virtual void StartLoadGame(int mode);                          // the framework's mode change
    virtual void SendRealtime(const std::string& object, const std::string& method,
                              const std::string& data, bool important);
    virtual void GameOver();                                       // the game-over sequence
    virtual void ReportAchievement(const std::string& id, float progress);
    virtual std::string BallTexture(int type);                     // equipment kind 0, item type
    virtual int PopularityTotal();
    virtual std::string PlayerName();
    virtual std::string SeasonMatchNames();                        // "team,opponent team" of this week
    virtual void RecomputeSeasonDivisionPage();
    virtual void PlayoffsFoundPerson(const std::string& name);
    virtual void PlayoffsReset();
    virtual void StartMenuTutorial();                              // routine "MenuTutorial"
    virtual void StartPrizeCounter();                              // routine "PrizeCounter"
    virtual void RateApp();
    virtual void RunInterstitial();
    static void Vibrate();                                         // one short buzz of the device

private:
    // Each feature adds its by-name messages and binds its scene references in its own file.
    static void AddMatchMessages(engine::MessagesOf<Game>& t);      // game_lifecycle.cpp
    static void AddMenuMessages(engine::MessagesOf<Game>& t);       // career/game_menu.cpp
    static void AddSeasonMessages(engine::MessagesOf<Game>& t);     // career/game_season.cpp
    static void AddEquipmentMessages(engine::MessagesOf<Game>& t);  // career/game_equipment.cpp
    static void AddGameOverMessages(engine::MessagesOf<Game>& t);   // career/game_over.cpp
    void BindMatch(engine::SceneBinder& b);
    void BindMenu(engine::SceneBinder& b);
    void BindSeason(engine::SceneBinder& b);
    void BindEquipment(engine::SceneBinder& b);
    void BindGameOver(engine::SceneBinder& b);

    void PlaceBall(engine::Object* ball, Vec3 at);  // at rest on a kick spot
    void PlaceShadow(engine::Object* ball, engine::Object* shadow, engine::Material* mat);
    Routine Countdown(Ref<engine::Image> image);
    engine::Transform& CameraTransform();
    float CameraHeading() const;  // radians
};

// The post-hit reporter on each ball: a thud and a buzz when it strikes a post.
class BallCollision : public engine::Script {
public:
    const char* TypeName() const override { return "BallCollision"; }
    void Bind(engine::SceneBinder& b) override;
    void OnCollisionEnter(const engine::Collision& c) override;
    std::string PostHit;  // clip
};
