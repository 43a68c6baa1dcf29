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
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "match/match_state.h"
#include "platform/math.h"
#include "platform/media.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/script.h"
#include "platform/widgets.h"
#include "services/protocol.h"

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
    // The make-or-miss watch both balls share: follows `ball` until it passes the posts' plane
    // (then `judged` hears its centre), has come down away from its spot, or 3 seconds pass.
    Routine WatchKick(Ref<engine::Object> ball, std::function<void(Vec3 at)> judged);
    void IncrementScore(int Points);
    void Fire(const Ref<engine::Object>& WhichFire, bool EnableIt);
    void SetFire(const std::string& message);
    void TriggerFireworks();
    Routine ShowMissArrow(bool MissedLeft);
    static bool IsMake(Vec3 ballCentre);  // strict bounds at the result plane

    // ==== kick feedback on the score bar (career/game_feedback.cpp) ====
    bool YouLeft = true;                    // the player's side of the score bar this match
    void MarkYourSide(bool youLeft);        // the mark under the player's score
    Routine ShowPointsWon(int Points);      // "+1"/"+2" rising and fading over the player's score
    Routine ShowFireLine();                 // the localized "OnFire" line when the fire lights
    void HideKickFeedback();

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
    // Kicks of the opponent waiting for its ball, held to kMaxWaitingOppKicks: a live kick past
    // the bound is dropped with a warning, the replay waits until one has gone.
    static constexpr int kMaxWaitingOppKicks = 3;
    int WaitingOppKicks() const { return *waitingOppKicks_; }
    // "x,y" as the game writes a kick pair, both finite and within the pairs a kick can make;
    // none (and one warning naming `what`) for anything else.
    static std::optional<Vec2> ReadKickPair(std::string_view message, std::string_view what);
    static float SimAimSpread(float oppDifficulty, int windStrength);  // e is drawn in [-1-b, 1+b]
    // The simulated opponent's kick pair from a ball at `ball` with aim error e.
    static Vec2 SimKickPair(Vec3 ball, float e, Vec2 windVector, float oppResistance);

    // ==== record (game_record.cpp) ====
    void MatchPrefixGenerate();
    void MatchPrefixOpponent(const std::vector<std::string>& OpponentPrefix);
    Routine SimMatch();
    static constexpr int kBallTypes = 6;  // the last one is drawn with SpecialBallTexture
    // What a recorded match may hold: the kick pairs of ReadKickPair; pauses from 0 to an hour;
    // wind factors of 0 to 1; popularity of 0 to 100.
    static constexpr float kKickSideMax = float(protocol::kKickSideMax);  // shared with the server
    static constexpr float kKickForwardMin = float(protocol::kKickForwardMin);
    static constexpr float kKickForwardMax = float(protocol::kKickForwardMax);
    static constexpr float kLongestPause = 3600.0f;

    // ==== screens: start-up, main menu, ticker, play, store, friends, games, achievements,
    //      tutorial, prize, pause (career/game_menu.cpp) ====
    // The menu texts and images below are found by name in the menu tree when the scene
    // starts, so the scene file names none of them on this script.
    enum class Curr { Gold = 0 };                    // the one currency; every operation ignores it
    static inline class Menus* Menu = nullptr;       // the framework beside this script
    static inline class Sports* Sport = nullptr;     // the data script beside this script
    // Seconds until the free prize may be claimed (0 or less: now); the store's countdown
    // writes it every second and the claim reads it.
    static constexpr int kAchievementsPerPage = 3;
    std::vector<std::string> Trophies;               // 18 trophy pictures
    int AchievementsPage = 0;
    int SeenMoreApps = 1;                            // version of the more-games list the badge means
    std::string CoinSound = "Coins";
    Ref<engine::AudioSource> CoinSource;             // added at start
    Ref<engine::Text> PlayBoxBody;
    Ref<engine::Object> Popup;
    Ref<engine::Text> TickerCurrency, TickerLevel, TickerFriends, TickerPopularity;
    Ref<engine::Image> TickerLevelFill;
    Ref<engine::Text> AchievementsAllTrophies, AchievementsAllProgress;
    Ref<engine::Image> AchievementsArrowLeft, AchievementsArrowRight;
    std::vector<Ref<engine::Text>> AchievementsDescriptions, AchievementsTitles, AchievmentsPayouts,
        AchievementsProgresses;
    std::vector<Ref<engine::Image>> AchievementsCoins, AchievementsTrophies;

    void Start() override;                           // the game scene's start-up
    void ButtonWasPressed(const std::string& Name);
    std::string ModeAfterName;                       // the mode button that opened the name screen
    void StartChosenMode(const std::string& Name);   // "PlayExhibition", "PlaySeason", "PlayPlayoffs"
    void LoginSubmitted();                           // a name was accepted: that mode starts
    void ShowPlay();
    void ShowStore();
    void ShowFriends();
    void ShowGames();
    Routine ShowAchievements();
    Routine PrizeCounter();
    void PrizeClaimed(bool FirstPrize);
    Routine MenuTutorial();
    Routine TutorialFlash(Ref<engine::Image> Target);
    void ShowPausePopup();                           // "Pause"
    void Forfeit();                                  // "PopupTwo1" while the popup is "Paused"
    // Ticker: gold, level with its bar, friends and popularity.
    int GetCurrency(Curr Type);
    void AddCurrency(Curr Type, int Change);
    void AddXP(int Change);
    void GainedLevel(int Level);
    virtual void ReportHighScore(const std::string& id, int score);  // a leaderboard's best (game_hooks.cpp)
    void AddFriends(int Total);
    // "9:05" for 545.7 seconds left; the localized "CLAIM" at 0 or less.
    // Red at 0 %, yellow at 50 %, green at 100 %, slightly see-through.
    static engine::Color ProgressColor(float percent);
    // Calls into features that answer by name on this object (matchmaking, name choice,
    // leaderboards, the prize claim, the equipment screen and its drawers, the rewarded video).
    void SendToFeature(const std::string& method, engine::MsgArg arg = {});

    // ==== screens: season and playoffs (career/game_season.cpp) ====
    // The season screens: "SeasonN" (club choice), "SeasonR" (regular week with standings),
    // "SeasonP" (season playoff week); and "Playoffs", the online ladder's bracket. Their texts
    // are found by name in the menu tree the first time a screen is drawn.
    int SeasonVisibleDivisions = 2;  // divisions on one standings page
    int SeasonStandingsPage = 0;     // the first division of the page shown
    Ref<engine::Image> SeasonROppImage;
    Ref<engine::Text> SeasonRWeek, SeasonRPrizeAmount, SeasonROppRecord, SeasonROppName;
    std::vector<Ref<engine::Text>> SeasonRStandingsDivisions, SeasonRStandingsTeams, SeasonRStandingsRecords;
    Ref<engine::Text> PlayoffsPrizeAmount, PlayoffsRound;

    void ShowSeason();
    void SeasonShowYourDivision();
    void SeasonStartUp();                  // club badges on the choice screen, page size, own division
    void SeasonNewWithTeam(int team);      // "SeasonNTeamButton" + team
    void SeasonPlay();                     // "SeasonRPlay", "SeasonPPlay": this week's match
    void SeasonNextStandingsPage();        // "SeasonRArrow"
    void SeasonAskNewSeason();             // "SeasonRNew": the "NewSeason" popup
    void SeasonNewSeasonConfirmed();       // "PopupTwo1" while the popup is "NewSeason"
    void SeasonForfeit();                  // a season match quit from the pause popup: a loss
    void SeasonOverPopup(int playedWeek);  // "S_Sorry" once the week just played ended the season
    // A quit season match returns to the menus, whose reload would close a popup opened on the
    // way: the season-over popup waits here and opens once the season screen is drawn.
    std::string SeasonPendingHead, SeasonPendingBody;
    void ShowSeasonPendingPopup();
    // The season's rows of the button routing: SeasonN*, SeasonR* and "SeasonPPlay"; true when
    // the name was one of them.
    bool SeasonWasPressed(const std::string& Name);
    void ShowPlayoffs();
    class Sports* SeasonData() const;      // the data script beside this one

    // ==== screens: equipment (career/game_equipment.cpp, game_equipment_drawers.cpp) ====
    // The equipment screen pages through the balls, unlocks them and previews and buys
    // upgrade grades; the side drawers slide in behind every main screen. The screen's
    // elements are found by name in the menu tree the first time the screen is drawn
    // ("EquipmentStatName" + i, "EquipmentUpgrade" + u, ...; see FindEquipmentElements).
    int32_t EquipmentKind = 0;                  // the kind on screen: always the ball
    std::vector<int32_t> EquipmentVisible;      // per kind, the item on screen
    int32_t EquipmentUpgradeHighlighted = -1;   // the category being previewed, -1 for none
    int32_t DrawerOpen = 0, DrawerClosed = 0;   // menu-unit x of an open and a closed drawer
    Ref<engine::Text> EquipmentName;
    std::vector<Ref<engine::Text>> EquipmentStatNames, EquipmentStatValues, EquipmentStatUpgradeValues;  // per statistic
    std::vector<Ref<engine::Image>> EquipmentUpgradeArrows, EquipmentFills, EquipmentUpgradeFills;     // per statistic
    std::vector<Ref<engine::Image>> EquipmentUpgrades, EquipmentUpgradeOverlays, EquipmentUpgradeCoins,
        EquipmentUpgradeDarks;                                                                        // per category slot
    std::vector<Ref<engine::Text>> EquipmentUpgradeValues, EquipmentUpgradeCosts;                     // per category slot
    Ref<engine::Image> EquipmentUnlock, EquipmentUnlockCoin, EquipmentUnlockDrawer;
    Ref<engine::Text> EquipmentUnlockCost;
    std::vector<Ref<engine::Object>> Drawers;
    Ref<engine::Object> DrawerTickerLeft, DrawerTickerRight;

    // Start-up: the drawers' open and closed places (before the first screen opens a drawer),
    // and the item in use of every kind, which sets YourResistance before the first match.
    void DrawersStartUp();
    void EquipmentStartUp();
    float EquipmentStatsCalculate(int Kind, int Item, int Stat);
    int32_t GetEquipmentUpgradeLevel(int Kind, int Item, int UpgradeCategory);
    void SetEquipmentUpgradeLevel(int UpgradeType, int Level);  // shows a grade, stores nothing
    void SetEquipment(int Kind, int Item);  // the item in use; for the ball also YourResistance
    void ShowEquipment();
    void UnlockCompleted(const std::string& Instance);
    void DeactivateEquipmentUpgrades();
    Routine FlashEquipmentUpgrade(int UpgradeType);
    void SlideDrawers(int Drawer);
    Routine ExecuteDrawers(int Drawer);
    // The equipment rows of the button routing: "EquipmentArrowLeft", "EquipmentArrowRight",
    // "EquipmentUnlock" and "EquipmentUpgrade" + category; true when the name was one of them.
    bool EquipmentWasPressed(const std::string& Name);
    void EquipmentPage(int step);             // -1 left, +1 right, wrapping
    void EquipmentUpgradePressed(int category);
    // The unlock purchase: the "NotEnough" popup, or the "Unlock" popup whose answer
    // UnlockResponse waits for.
    void UnlockTry(const std::string& Instance);
    Routine UnlockResponse(std::string Instance);
    void EquipmentNotEnoughGold();             // the "NotEnough" popup that leads to the store
    std::function<void(int32_t)> GoldSpender();  // purchases pay through AddCurrency (the ticker)
    const std::vector<struct EquipmentData>& EquipmentTable() const;  // of the data script
    void FindEquipmentElements();

    // ==== game over and rewards (career/game_over.cpp) ====
    // The game-over screen "GameOver": result, names and scores, the experience and gold
    // columns, the coin count and level bar, the video offer, the rematch or continue button
    // and the share buttons. Its texts are found by name in the menu tree each time.
    int GameOverVideoCoins = 0;          // the gold a watched video pays
    bool GameOverShared = false;         // the share reward of this screen has been paid
    std::string MakerWebAddress = "https://www.quorvane.com/";  // our web site, for shares
    // What one game-over screen pays; the sums the sequence shows.
    struct GameOverRewards {
        int winXP = 0, accuracyXP = 0, popularityXP = 0;  // W, A, P
        int winGold = 0, streakGold = 0, playedGold = 5;  // G, S and the gold for playing
        int XP() const { return winXP + accuracyXP + popularityXP; }
        int Gold() const { return winGold + streakGold + playedGold; }
    };
    // The rewards of a match: won or lost, the player's makes and misses, the win streak
    // after it, both popularities, and whether it was a season match.
    static GameOverRewards GameOverSums(bool won, int makes, int misses, int winStreak, int yourPopularity,
                                        int oppPopularity, bool season);
    // GameOver() (the clock's whistle, declared with the hand-over calls) starts this by name.
    Routine GameOverSequence();          // the game-over sequence, running until the next mode
    Routine GameOverCoinCount(int CoinsEarned);
    Routine GameOverXPBar();             // the level bar's width from the progress
    void GameOverShowVideoOffer(int Coins);  // the rewarded-video offer for Coins gold
    void GameOverWatchVideo();           // "GameOverVideo": hides the offer and runs the video
    void FinishedRewardedVideo(bool DidComplete);
    void GameOverShare(const std::string& Button);  // "GameOverShareFacebook" or "...Twitter"
    std::string GameOverShareLink() const;          // our page for this game
    // The game-over rows of the button routing: "GameOverQuit" and "GameOverContinue" go back
    // to the menus, "GameOverVideo" takes the video offer. True for every name beginning with
    // "GameOver" (the framework's rematch routing sees those too).
    bool GameOverWasPressed(const std::string& Name);

    // ==== calls into other subsystems (game_hooks.cpp: the hand-over point) ====
    // Each is the one place where the match reaches the framework, the career or the online
    // services. Calls into screens of other sections go by name to this object (receiver
    // optional), so each screen answers as soon as it registers its message.
    Ref<engine::AudioSource> MusicSource, CrowdSource;             // faded by the set-up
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
    virtual void ReportAchievement(const std::string& id, float progress);  // the framework's Achievement
    // Matchmaking ("FindMatch" with the mode) and the leaderboard screen ("ShowLeaderboards"),
    // receiver required: a press that nothing answers is an error in the log.
    virtual void StartMatchmaking(int mode);
    virtual void OpenLeaderboards();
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
    // The game's server tunes, declared with Menus::TuneAdd at start-up: this game has none.
    static void InitializeTune() {}

private:
    std::shared_ptr<int> waitingOppKicks_ = std::make_shared<int>(0);  // outlives a stopped kick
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
