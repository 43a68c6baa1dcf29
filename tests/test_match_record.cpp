// The match record and the clock: the number forms of a kick entry, the entries a kick
// appends, the seed and key draw, the clock texts, overtime on a tie and the half-way mark.
#include <string>

#include "match_fixture.h"

using namespace engine;

// Tenths form: whole numbers without decimals, ties to the even tenth, one decimal otherwise.
TEST(MatchRecordText, TenthsForm) {
    struct Case { float v; const char* want; };
    const Case cases[] = {{0.04f, "0"}, {500.0f, "500"}, {2.25f, "2.2"}, {680, "680"}, {-0.75f, "-0.8"},
                          {-3.96f, "-4"}, {612, "612"}, {-0.04f, "0"}, {0.35f, "0.4"}, {12.95f, "13"}};
    for (const Case& c : cases) EXPECT_EQ(MatchState::RoundToTenths(c.v), c.want) << c.v;
}

// Elapsed form: two decimals, one when the hundredths add nothing, no leading zero.
TEST(MatchRecordText, ElapsedForm) {
    struct Case { float t; const char* want; };
    const Case cases[] = {{0.5f, ".5"}, {10.0f, "10.0"}, {3.14f, "3.14"}, {0.04f, ".04"},
                          {1.25f, "1.25"}, {0.6f, ".6"}, {2.0f, "2.0"}, {12.34f, "12.34"}};
    for (const Case& c : cases) EXPECT_EQ(MatchState::ElapsedText(c.t), c.want) << c.t;
}

// A seed is never 0 and lies in -1000..999; the key is three characters of the alphabet; a
// retained seed is kept.
TEST(MatchRecordSeed, NeverZeroAndInRange) {
    Random::Seed(3);
    MatchState::RetainingRandomSeed = false;
    int lowest = 0, highest = 0;
    for (int i = 0; i < 20000; ++i) {
        MatchState::GenerateRandom();
        ASSERT_NE(MatchState::RandomSeed, 0);
        lowest = std::min(lowest, MatchState::RandomSeed);
        highest = std::max(highest, MatchState::RandomSeed);
        ASSERT_EQ(MatchState::MyKey.size(), 3u);
        for (char ch : MatchState::MyKey) ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) && ch != '0' && ch != '1');
    }
    EXPECT_EQ(lowest, -1000);
    EXPECT_EQ(highest, 999);
    MatchState::RetainingRandomSeed = true;
    MatchState::RandomSeed = 42;
    MatchState::GenerateRandom();
    EXPECT_EQ(MatchState::RandomSeed, 42);
    MatchState::RetainingRandomSeed = false;
}

// Two kicks append "elapsed,x,y" entries joined by ",,", timed from the clock's start.
TEST_F(MatchTest, KicksAppendRecordEntries) {
    StartQuietMatch();
    FaceStraight();
    game->YourAccuracy = 1;
    Seconds(0.5);
    game->Kick({0.04f, 100});
    game->StopAllRoutines();
    game->SpawnBall();
    FaceStraight();
    Seconds(1.25);
    game->Kick({-0.75f, 2000});
    EXPECT_EQ(MatchState::MatchAction, ".5,0,500,,1.25,-0.8,680");
}

// The clock: ":40" at the start, whole seconds down to ":0", ":00" at the whistle, once.
TEST_F(MatchTest, ClockTextsAndWhistle) {
    game->YourScore = 1;
    game->IsSim = false;
    game->StartRoutine("RunTimer", game->RunTimer(40));
    EXPECT_EQ(game->TimerFont->text, ":40");
    Seconds(0.5);
    EXPECT_EQ(game->TimerFont->text, ":39");
    Seconds(30.9);
    EXPECT_EQ(game->TimerFont->text, ":8");
    Seconds(8.2);
    EXPECT_EQ(game->TimerFont->text, ":0");
    EXPECT_EQ(game->gameOvers, 0);
    Seconds(0.5);
    EXPECT_EQ(game->TimerFont->text, ":00");
    EXPECT_EQ(game->gameOvers, 1);
    EXPECT_FLOAT_EQ(game->TimeRemaining, 0);
    Seconds(2);
    EXPECT_EQ(game->gameOvers, 1);
}

// A tie at the whistle adds 10 seconds, again and again; the first untied whistle ends it.
TEST_F(MatchTest, TieAddsOvertimeUntilBroken) {
    game->IsSim = false;
    Prefs::DeleteKey("HalfWayDone");
    game->StartRoutine("RunTimer", game->RunTimer(40));
    Seconds(19.5);
    EXPECT_FALSE(Prefs::HasKey("HalfWayDone"));
    Seconds(1);
    EXPECT_EQ(Prefs::GetString("HalfWayDone"), "1");
    EXPECT_TRUE(game->IsHalfWay);
    Seconds(20);  // 40.5 s: tied, overtime
    EXPECT_EQ(game->gameOvers, 0);
    EXPECT_EQ(game->TimerFont->text, ":9");
    Seconds(10);  // 50.5 s: still tied
    EXPECT_EQ(game->gameOvers, 0);
    game->OppScore = 1;
    Seconds(10);
    EXPECT_EQ(game->gameOvers, 1);
    EXPECT_EQ(game->TimerFont->text, ":00");
}

// "Player,Opponent,rest": the names between the commas, without control characters.
TEST_F(MatchTest, SetNamesSplitsAtCommas) {
    struct Case { const char* msg; const char* you; const char* opp; };
    for (Case c : {Case{"Ann,Bob", "Ann", "Bob"}, Case{"Ann,Bob,Cy", "Ann", "Bob"}, Case{",Bob", "", "Bob"},
                   Case{"Ann\n,B\x07o\x1b\x7f\u0085b", "Ann", "Bob"}, Case{"Ann", "Ann", ""}}) {
        game->SetNames(c.msg);
        EXPECT_EQ(game->YourName, c.you);
        EXPECT_EQ(game->OppName, c.opp);
    }
}

// The player's prefix: ball code (the last ball travels as 6), wind factor, popularity; a
// tampered ball in the save is held to the balls that exist.
TEST_F(MatchTest, PrefixCarriesTheBallCodeWindFactorAndPopularity) {
    struct Case { int saved; const char* want; };
    Saver::Set("Popularity", 37);
    game->YourResistance = 0.35f;
    for (Case c : {Case{0, "0,,,0.35,,,37"}, Case{4, "4,,,0.35,,,37"}, Case{5, "6,,,0.35,,,37"},
                   Case{-4, "0,,,0.35,,,37"}, Case{99, "6,,,0.35,,,37"}}) {
        Saver::Set("CurrentEquipment0", c.saved);
        game->MatchPrefixGenerate();
        EXPECT_EQ(MatchState::MatchPrefix, c.want) << c.saved;
    }
}
