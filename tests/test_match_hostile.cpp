// Recorded matches come from other players: prefixes and action strings that are not what this
// game writes are refused field by field with one warning each, the replay never piles up
// waiting kicks, and nothing of them reaches the ball's flight unchecked.
#include <cmath>
#include <string>
#include <vector>

#include "match_fixture.h"
#include "platform/routine.h"

using namespace engine;

namespace {

int TakeWarnings(std::string* all = nullptr) {
    int n = 0;
    for (auto& l : Log::TakeLines())
        if (l.level == LogLevel::Warning) {
            ++n;
            if (all) *all += l.text + "\n";
        }
    return n;
}

// The opponent's kicks, told apart from the player's by their volume.
int OpponentKickSounds() {
    int n = 0;
    for (auto& s : Audio::Played()) n += s.clip.rfind("Kick", 0) == 0 && std::fabs(s.volume - 0.6f) < 1e-4f;
    return n;
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Each prefix field outside what the game writes takes its default with one warning; ball codes
// are held to the balls that exist; control characters leave the opponent's name.
TEST_F(MatchTest, AHostilePrefixDressesTheOpponentWithinTheGamesRanges) {
    struct Case {
        std::vector<std::string> prefix;
        const char* texture;
        float resistance;
        int popularity, warnings;
    };
    const Case cases[] = {
        {{"2", "0.4", "37"}, "Ball2", 0.4f, 37, 0},
        {{"6", "1", "100"}, "BallGalaxy", 1, 100, 0},
        {{"nan", "nan", "nan"}, "Ball0", 0.5f, 0, 3},
        {{"inf", "inf", "inf"}, "Ball0", 0.5f, 0, 3},
        {{"1e30", "1e30", "1e30"}, "Ball0", 0.5f, 0, 3},
        {{"-3", "-0.1", "-5"}, "Ball0", 0.5f, 0, 3},
        {{"99", "1.01", "101"}, "BallGalaxy", 0.5f, 0, 3},
        {{"abc", "", " 7"}, "Ball0", 0.5f, 0, 3},
        {{"99999999999", "0.3", "50"}, "Ball0", 0.3f, 50, 1},
        {{}, "Ball0", 0.5f, 0, 1},
        {{"3"}, "Ball3", 0.5f, 0, 1},
    };
    for (const Case& c : cases) {
        std::string prefix;
        for (auto& f : c.prefix) prefix += "[" + f + "]";
        game->OppResistance = 0.9f;
        game->OpponentPopularity = 77;
        MatchState::OpponentName = "Ri\nval\x07\x1b";
        Log::TakeLines();
        game->MatchPrefixOpponent(c.prefix);
        std::string warned;
        EXPECT_EQ(TakeWarnings(&warned), c.warnings) << prefix << "\n" << warned;
        EXPECT_EQ(game->BallOppMat->texture, c.texture) << prefix;
        EXPECT_FLOAT_EQ(game->OppResistance, c.resistance) << prefix;
        EXPECT_EQ(game->OpponentPopularity, c.popularity) << prefix;
        EXPECT_EQ(game->OppName, "Rival") << prefix;
    }
}

// Hostile action strings played through a whole match: no crash, no kick of a refused entry,
// one warning per refused entry however often the replay comes round, and a bounded number of
// routines even for a string of zero pauses.
TEST_F(MatchTest, AHostileRecordingIsReplayedWithoutHarm) {
    std::string zeroPauses = "0,0,0";
    for (int i = 0; i < 400; ++i) zeroPauses += ",,0,0,680";
    struct Case {
        std::string action;
        int warnings;
        bool kicks;  // the opponent kicks at all
    };
    const std::vector<Case> cases = {
        {"0,0,0,,nan,0,680", 1, false},       {"0,0,0,,inf,0,680", 1, false},
        {"0,0,0,,1e30,0,680", 1, false},      {"0,0,0,,-1,0,680", 1, false},
        {"0,0,0,,1,nan,680", 1, false},       {"0,0,0,,1,inf,680", 1, false},
        {"0,0,0,,1,1e30,680", 1, false},      {"0,0,0,,1,0,1e30", 1, false},
        {"0,0,0,,1,-inf,-680", 1, false},     {"0,0,0,,1,abc", 1, false},
        {"0,0,0,,1,5,", 1, false},            {"0,0,0,,1,,,", 2, false},
        {"0,0,0,,1,0,680,7", 1, false},       {"0,0,0,,.5,0,680", 0, true},
        {"0,0,0,,nan,0,680,,1,0,680", 1, true}, {zeroPauses, 0, true},
    };
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        StartQuietMatch();
        game->StopRoutine("RunTimer");
        game->StopRoutine("SimMatch");
        MatchState::MatchActionOpp = c.action;
        Log::TakeLines();
        Audio::TakePlayed();
        const size_t before = Routines::Count();
        game->StartRoutine("RunTimer", game->RunTimer(40));
        size_t most = 0;
        for (int i = 0; i < 60 * 30; ++i) {
            Frames(1);
            most = std::max(most, Routines::Count());
            ASSERT_TRUE(Finite(game->BallOpp->Get<Rigidbody>()->velocity)) << c.action.substr(0, 40);
            ASSERT_TRUE(Finite(game->BallOpp->transform.position())) << c.action.substr(0, 40);
        }
        const std::string what = c.action.substr(0, 40);
        std::string warned;
        EXPECT_EQ(TakeWarnings(&warned), c.warnings) << what << "\n" << warned;
        EXPECT_LE(game->WaitingOppKicks(), Game::kMaxWaitingOppKicks) << what;
        EXPECT_LE(most, before + Game::kMaxWaitingOppKicks + 6) << what;
        if (c.kicks) EXPECT_GE(OpponentKickSounds(), 2) << what;
        else EXPECT_EQ(OpponentKickSounds(), 0) << what;
    }
}

// Live kicks: a malformed pair is dropped with one warning and no sound or launch; kicks that
// come faster than the ball returns wait up to the bound, and the rest are dropped.
TEST_F(MatchTest, MalformedAndSurplusLiveKicksAreDropped) {
    StartQuietMatch();
    MatchState::IsSim = false;
    game->IsSingle = false;
    game->StopRoutine("SimMatch");
    ASSERT_TRUE(game->AcceptOppKick);
    for (const char* bad : {"abc", "5", "", ",", "1,", ",680", "nan,680", "0,inf", "1e30,680", "0,680,1", "0x1,680",
                            " 0,680"}) {
        Log::TakeLines();
        Audio::TakePlayed();
        game->ReceiveKickOpp(bad);
        Frames(2);
        EXPECT_EQ(TakeWarnings(), 1) << "'" << bad << "'";
        EXPECT_EQ(OpponentKickSounds(), 0) << "'" << bad << "'";
        EXPECT_TRUE(game->AcceptOppKick) << "'" << bad << "'";
        EXPECT_FALSE(game->OpponentBallKicked) << "'" << bad << "'";
    }
    Log::TakeLines();
    // Half of them name the kick routine itself, as a peer's message may.
    for (int i = 0; i < 10; ++i) {
        if (i % 2) game->object()->SendMessage("KickOpp", std::string("0,680"));
        else game->ReceiveKickOpp("0,680");
    }
    EXPECT_TRUE(game->OpponentBallKicked);
    EXPECT_EQ(game->WaitingOppKicks(), Game::kMaxWaitingOppKicks);
    EXPECT_EQ(TakeWarnings(), 10 - 1 - Game::kMaxWaitingOppKicks);
    Seconds(20);
    EXPECT_EQ(game->WaitingOppKicks(), 0);
    EXPECT_EQ(game->OppScore, 0) << "a live peer reports its own score";
    // Stopping the waiting kicks releases their places.
    for (int i = 0; i < 3; ++i) game->ReceiveKickOpp("0,680");
    game->StopRoutine("KickOpp");
    EXPECT_EQ(game->WaitingOppKicks(), 0);
}

// The peer's points are 1 or 2; anything else is ignored with one warning.
TEST_F(MatchTest, OpponentPointsOutsideOneOrTwoAreIgnored) {
    StartQuietMatch();
    for (const char* bad : {"0", "3", "-1", "1e30", "nan", "2147483648", "1.0", ""}) {
        Log::TakeLines();
        game->OpponentScore(bad);
        EXPECT_EQ(TakeWarnings(), 1) << bad;
        EXPECT_EQ(game->OppScore, 0) << bad;
    }
    game->OpponentScore("1");
    EXPECT_EQ(game->OppScore, 1);
}
