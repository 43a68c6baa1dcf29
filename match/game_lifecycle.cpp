// Match lifecycle: the scene references, the message table, the set-up that turns the menus
// into a match and back, the match clock and the names above the scores.
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "career/saver.h"
#include "match/ball_tuning.h"
#include "match/game.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/text.h"
#include "platform/time.h"

using namespace engine;

// The by-name entry points of the game script, for the framework, matchmaking and the
// real-time messages.
const MessageTable& Game::Messages() const {
    static const auto table = [] {
        MessagesOf<Game> t;
        AddMatchMessages(t);
        AddMenuMessages(t);
        AddSeasonMessages(t);
        AddEquipmentMessages(t);
        AddGameOverMessages(t);
        return t.Build();
    }();
    return table;
}

// The match's own messages (lifecycle, kick, wind, results, opponent, record).
void Game::AddMatchMessages(MessagesOf<Game>& t) {
    t.On("BeginGame", &Game::BeginGame)
        .On("SetupGame", &Game::SetupGame)
        .On("ResetVariables", &Game::ResetVariables)
        .On("LoadingGame", &Game::LoadingGame)
        .On("YouDisconnected", &Game::YouDisconnected)
        .On("SetNames", &Game::SetNames)
        .On("ApplyWind", &Game::ApplyWind)
        .On("ApplyWindOpp", &Game::ApplyWindOpp)
        .On("SetFire", &Game::SetFire)
        .On("ReceiveKickOpp", &Game::ReceiveKickOpp)
        .On("KickOpp", &Game::KickOpp)
        .On("OpponentScore", &Game::OpponentScore)
        .On("MatchPrefixGenerate", &Game::MatchPrefixGenerate)
        .On("MatchPrefixOpponent", &Game::MatchPrefixOpponent)
        .On("SlideBall", &Game::SlideBall);
}

// Each feature binds its own scene references and settings.
void Game::Bind(SceneBinder& b) {
    BindMatch(b);
    BindMenu(b);
    BindSeason(b);
    BindEquipment(b);
    BindGameOver(b);
}

// Binds the scene objects the match moves, dresses and writes to, and the tuning values.
void Game::BindMatch(SceneBinder& b) {
    b.Ref("Ball", Ball, RefNeed::Needed);  // the match moves both balls from the first frame
    b.Ref("BallOpp", BallOpp, RefNeed::Needed);
    b.Ref("Shadow", Shadow);
    b.Ref("ShadowOpp", ShadowOpp);
    b.Material("ShadowMat", ShadowMat);
    b.Material("ShadowMatOpp", ShadowMatOpp);
    b.Ref("YourTrail", YourTrail);
    b.Ref("OppTrail", OppTrail);
    b.Material("YourTrailMat", YourTrailMat);
    b.Material("OppTrailMat", OppTrailMat);
    b.Material("BallMat", BallMat);
    b.Material("BallOppMat", BallOppMat);
    b.Refs("BallParticlesYou", BallParticlesYou);
    b.Refs("BallParticlesOpp", BallParticlesOpp);
    b.Ref("KickSource", KickSource);
    b.Ref("MusicSource", MusicSource);
    b.Ref("CrowdSource", CrowdSource);
    b.Ref("WindFont", WindFont);
    b.Ref("GameOverVideoMenu", GameOverVideoMenu);
    b.Ref("GameOverVideoValue", GameOverVideoValue);
    b.Ref("MainMoreBadge", MainMoreBadge);
    b.Ref("FlagL", FlagL);
    b.Ref("FlagR", FlagR);
    b.Material("FlagMat", FlagMat);
    b.Ref("WindArrow", WindArrow);
    b.Ref("YourFire", YourFire);
    b.Ref("OppFire", OppFire);
    b.Ref("MissArrow", MissArrow);
    b.Material("MissArrowMat", MissArrowMat);
    b.Refs("Fireworks", Fireworks);
    b.Ref("ScoreFontLeft", ScoreFontLeft);
    b.Ref("ScoreFontRight", ScoreFontRight);
    b.Ref("NameFontLeft", NameFontLeft);
    b.Ref("NameFontRight", NameFontRight);
    b.Ref("TimerFont", TimerFont);
    b.Ref("Countdown3", Countdown3);
    b.Ref("Countdown2", Countdown2);
    b.Ref("Countdown1", Countdown1);

    b.Setting("TrailTextures", TrailTextures);
    b.Setting("SpecialBallTexture", SpecialBallTexture);
    b.Setting("KickSounds", KickSounds);
    b.Setting("FireworksSounds", FireworksSounds);
    b.Setting("CrowdCheer", CrowdCheer);
    b.Setting("CrowdBoo", CrowdBoo);
    b.Setting("FireLight", FireLight);
    b.Setting("BeepLow", BeepLow);
    b.Setting("BeepHigh", BeepHigh);
    b.Setting("GameOverVideoCurrencyColor", GameOverVideoCurrencyColor);
    b.Setting("YourAccuracy", YourAccuracy);
    b.Setting("YourResistance", YourResistance);
    b.Setting("OppResistance", OppResistance);
    b.Setting("OppDifficulty", OppDifficulty);
}

Transform& Game::CameraTransform() { return object()->transform; }

float Game::CameraHeading() const { return object()->transform.eulerAngles().y * kDeg2Rad; }

// Starts a match that matchmaking found; a playoff opponent is shown for a second first.
Routine Game::BeginGame(int Mode) {
    if (IsPlayoffs) {
        PlayoffsFoundPerson(OpponentName);
        ShowScreen("Playoffs");
        co_await Wait(1);
    }
    StartLoadGame(Mode);
}

// Clears everything one match leaves behind: scores, streaks, fire, trails, the miss arrow.
void Game::ResetVariables() {
    if (YourFire) YourFire->SetActive(false);
    if (OppFire) OppFire->SetActive(false);
    if (YourTrail) YourTrail->time = 0;
    if (OppTrail) OppTrail->time = 0;
    if (MissArrow) MissArrow->SetActive(false);
    HideKickFeedback();
    Kicked = OpponentBallKicked = AcceptOppKick = IsHalfWay = false;
    YourScore = OppScore = 0;
    ConsecutiveMakesYou = ConsecutiveMakesOpp = 0;
    Makes = Misses = 0;
    HoldAction = true;
    // The wind pushes are repeated calls, not routines: a mode change would not stop them.
    CancelInvoke("ApplyWind");
    CancelInvoke("ApplyWindOpp");
}

// One countdown image: shown half opaque, faded out over about a second, then hidden.
Routine Game::Countdown(Ref<Image> image) {
    PlayEffect(BeepLow, 0.7f);
    if (!image) co_return;
    image->object()->SetActive(true);
    image->color.a = 0.5f;
    while (image && image->color.a > 0) {
        co_await NextFrame();
        if (image) image->color.a -= 0.45f * Time::DeltaTime();
    }
    if (image) image->object()->SetActive(false);
}

// Sets the scene up for a mode: a match (sides, balls, countdown, clock and wind) or the menus
// (the display ball back on the camera).
Routine Game::SetupGame(int Mode) {
    if (Mode != 0) {
        FadeAudio("Music", 0, 0.33f);
        FadeAudio("Crowd", 1, 0.33f);
    } else {
        RestartMusic();
        FadeAudio("Crowd", 0, 0.8f);
        FadeAudio("Music", 0.9f, 0.8f);
    }
    RestartMenus();
    ShowMenu("Main");
    ShowMenu("Ticker");
    ResetVariables();
    RecomputeSeasonDivisionPage();
    if (WindArrow) WindArrow->SetActive(false);
    if (TimerFont) TimerFont->text = ":40";
    SpawnPosition = field::kFirstSpotZ;
    SpawnPositionOpp = field::kFirstSpotZ;
    for (auto* list : {&BallParticlesYou, &BallParticlesOpp})
        for (auto& effect : *list)
            if (effect)
                for (auto* ps : effect->GetAll<ParticleSystem>()) ps->worldSpace = Mode != 0;
    IsSingle = Mode < 0;
    Mode = std::abs(Mode);
    ChooseBall(true, Saver::GetInt("CurrentEquipment0"));

    if (Mode != 0) {
        HideMenu("Main");
        HideMenu("Ticker");
        Ball->SetParent(nullptr, true);
        if (auto* body = Ball->Get<Rigidbody>()) body->isKinematic = false;
        if (GameMode < 0) GenerateRandom();
        if (IsSeason) SetNames(SeasonMatchNames());
        bool youLeft = RandomSeed < 0;
        ScoreFontYou = youLeft ? ScoreFontLeft : ScoreFontRight;
        ScoreFontOpp = youLeft ? ScoreFontRight : ScoreFontLeft;
        MarkYourSide(youLeft);
        if (NameFontLeft) NameFontLeft->text = youLeft ? YourName : OppName;
        if (NameFontRight) NameFontRight->text = youLeft ? OppName : YourName;
        ShowMenu("Score");
        if (ScoreFontYou) ScoreFontYou->text = "0";
        if (ScoreFontOpp) ScoreFontOpp->text = "0";
        CameraTransform().SetPosition({youLeft ? -0.3f : 0.3f, -0.45f, 16});
        ReportAchievement("playAMatch", 100);
        if (Shadow) Shadow->SetActive(true);
        if (ShadowOpp) ShadowOpp->SetActive(true);
        SpawnBall();
        StartRoutine("SpawnBallOpp", SpawnBallOpp());
        ShowMenu("Countdown");
        Ref<Image> countdown[3] = {Countdown3, Countdown2, Countdown1};
        for (auto& image : countdown) co_await Countdown(image);
        PlayEffect(BeepHigh, 0.7f);
        ShowMenu("Score");
        if (WindArrow) WindArrow->SetActive(true);
        HoldAction = false;
        StartRoutine("RunTimer", RunTimer(40));
        StartRoutine("SwirlWind", SwirlWind());
        co_return;
    }

    FirstOpen = false;
    if (Saver::GetBoolean("ViewedMenuTutorial")) {
        ShowScreen(IsSeason ? "Season" : IsPlayoffs ? "Playoffs" : "Play");
    } else {
        Saver::Set("ViewedMenuTutorial", true);
        Saver::Save();
        ShowPopup(Localize("T1_Welcome"),
                  Localize("T1_Start") + " " + Localize("T1_50Gold") + "! " + Localize("T1_Claim"));
        StartMenuTutorial();
    }
    if (LastMode != 0) {
        if (!Saver::GetBoolean("HasShared") && WonLastGame && Saver::GetInt("totalWins") >= 7) {
            Saver::Set("HasShared", true);
            RateApp();
        } else if (!OfferVideoGold) {
            RunInterstitial();
        }
    }
    StartPrizeCounter();
    if (Shadow) Shadow->SetActive(false);
    if (ShadowOpp) ShadowOpp->SetActive(false);
    if (auto* body = Ball->Get<Rigidbody>()) {
        body->velocity = {};
        body->angularVelocity = {};
        body->isKinematic = true;
        body->useGravity = false;
    }
    Ball->SetParent(object(), false);
    Ball->transform.localRotation = Quat{};
    Ball->transform.localPosition = {0, 2.8f, 0.6f};
    if (BallOpp) {
        Vec3 p = BallOpp->transform.position();
        BallOpp->transform.SetPosition({p.x, -1000, p.z});
    }
}

// The clock text for the seconds left: a colon and the whole seconds, without leading zeros.
std::string Game::ClockText(float timeRemaining) {
    if (timeRemaining < 0) return "";
    return fmt::format(":{}", engine::text::ToInt(std::fmod(timeRemaining, 60.0f), 0, 59));
}

// The match clock: counts down, marks half time, adds overtime on a tie and ends the match.
Routine Game::RunTimer(float Duration) {
    if (IsSim) StartRoutine("SimMatch", SimMatch());
    float start = Time::TimeF();
    LastFire = start;
    while (true) {
        TimeRemaining = Duration + start - Time::TimeF();
        if (!IsHalfWay && TimeRemaining < 20) {
            IsHalfWay = true;
            Prefs::SetString("HalfWayDone", "1");
        }
        if (TimeRemaining < 0) {
            if (YourScore != OppScore) {
                if (TimerFont) TimerFont->text = ":00";
                TimeRemaining = 0;
                GameOver();
                co_return;
            }
            Duration += 10;
        } else if (TimerFont) {
            TimerFont->text = ClockText(TimeRemaining);
        }
        co_await NextFrame();
    }
}

// "Player,Opponent[,...]": the two names shown above the scores, without control characters
// (the opponent's comes from another player).
void Game::SetNames(const std::string& message) {
    std::vector<std::string> names = engine::text::Split(message, ',');
    if (names.size() < 2) Log::Warning(fmt::format("SetNames: '{}' has no comma", message.substr(0, 64)));
    YourName = engine::text::StripControl(names[0]);
    OppName = names.size() < 2 ? "" : engine::text::StripControl(names[1]);
}

void Game::LoadingGame() {
    if (WindArrow) WindArrow->SetActive(false);
}

// Dropping out of a playoff match ends the playoff run; elsewhere it costs nothing here.
void Game::YouDisconnected() {
    if (IsPlayoffs) PlayoffsReset();
}
