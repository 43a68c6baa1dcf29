// The season: schedule construction and shuffle, weekly results, standings, the playoff
// draw and bracket, difficulty, and what the store keeps between runs.
#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "career_fixture.h"

namespace {

// Teams are numbered 0 to 15 in blocks of four, so integer division finds the division: team 6 is
// in division 1.
int Division(int team) { return team / 4; }

// Standings pushed into the league, then saved, as if the weeks before had been played.
void SetSeasonState(Sports& s, int week, const std::vector<int32_t>& wins) {
    s.curWeek = week;
    s.teamWins = wins;
    s.Ssn_Save();
}

// Empty pieces are kept, so the size checks below also catch a stray comma at either end of a
// stored list.
std::vector<std::string> SplitComma(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find(',', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    out.push_back(text.substr(start));
    return out;
}

using CareerSeasonTest = CareerTest;

TEST_F(CareerSeasonTest, EveryNewScheduleMeetsRivalsTwiceNeighboursOnceAndTwoOppositeClubs) {
    for (int team = 0; team < 16; ++team) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            // The team number stays below 977, so no two combinations of team and seed share a
            // random sequence.
            engine::Random::Seed(seed * 977 + unsigned(team));
            sports->Ssn_New(team);
            // Sixteen regular weeks and three playoff weeks, with week w stored at index w - 1.
            ASSERT_EQ(sports->sched.size(), 19u);
            std::map<int, int> met;
            for (int w = 0; w < 16; ++w) ++met[sports->sched[size_t(w)]];
            EXPECT_EQ(met.count(team), 0u) << "team " << team << " plays itself";
            int opposite = 0;
            for (int other = 0; other < 16; ++other) {
                const int times = met.count(other) ? met[other] : 0;
                // Adding 4 before the remainder keeps it from going negative: from division 3 to
                // division 0 the difference is -3, which becomes 1, the next division round the
                // circle. The remainders 1 and 3 are the neighbours and 2 is the opposite
                // division.
                const int gap = (Division(other) - Division(team) + 4) % 4;
                if (other == team) continue;
                if (gap == 0) {
                    EXPECT_EQ(times, 2) << team << " vs rival " << other;
                } else if (gap == 1 || gap == 3) {
                    EXPECT_EQ(times, 1) << team << " vs neighbour " << other;
                } else {
                    EXPECT_LE(times, 1) << team << " vs opposite " << other;
                    opposite += times;
                }
            }
            // This completes the sixteen weeks: three rivals twice, eight neighbours once, and two
            // different opposite clubs.
            EXPECT_EQ(opposite, 2);
            // The playoff weeks hold 0 until the draw after week 16 fills them.
            EXPECT_EQ(sports->sched[16] + sports->sched[17] + sports->sched[18], 0);
        }
    }
    // What the store holds for the last one, and that it reads back from the file.
    EXPECT_EQ(Saver::GetInt("snwe"), 1);
    // Team 15 is the last one the loop above started a season for.
    EXPECT_EQ(Saver::GetInt("snmt"), 15);
    EXPECT_EQ(Saver::Get("twns"), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(SplitComma(Saver::Get("snsc")).size(), 19u);
    const auto saved = sports->sched;
    Saver::ResetForTests();
    // The schedule is overwritten with sevens so that a load which does nothing cannot pass the
    // comparison.
    sports->sched.assign(19, 7);
    sports->Ssn_Load();
    EXPECT_TRUE(sports->Ssn_InProgress());
    EXPECT_EQ(sports->sched, saved);
    EXPECT_EQ(sports->myTeam, 15);
    EXPECT_EQ(sports->Ssn_CurWeek(), 1);
}

TEST_F(CareerSeasonTest, TheShuffleReachesEveryWeekWithEveryKindOfOpponent) {
    // Before the shuffle the weeks come in blocks (rivals, next, previous, opposite); after
    // it every week must be able to hold any of the four kinds, and schedules must differ.
    std::vector<std::set<int>> kinds(16);
    std::set<std::vector<int32_t>> distinct;
    // The two opposite clubs fill 2 of 16 weeks, so a given week holds one in about an eighth of
    // the seasons; 300 seeds leave practically no chance of missing a kind.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        engine::Random::Seed(seed);
        sports->Ssn_New(6);
        distinct.insert(sports->sched);
        for (size_t w = 0; w < 16; ++w) kinds[w].insert((Division(sports->sched[w]) - Division(6) + 4) % 4);
    }
    for (size_t w = 0; w < 16; ++w) EXPECT_EQ(kinds[w].size(), 4u) << "week " << w + 1;
    // The bound is a little under 300 so that a few equal schedules would not fail the test.
    EXPECT_GT(distinct.size(), 290u);
}

TEST_F(CareerSeasonTest, TheDrawsComeInTheirFixedOrderSoASeedGivesOneSchedule) {
    // Team 9: rivals 8, 10, 11; next division 12..15; previous 4..7; opposite 0..3. The two
    // opposite clubs are drawn first, then every week k from the last swaps with [0, k].
    engine::Random::Seed(4242);
    // The fourteen fixed meetings in the order they are built: rivals in pairs, then the next and
    // the previous division. Another order would give another schedule after the same swaps.
    std::vector<int32_t> expected = {8, 8, 10, 10, 11, 11, 12, 13, 14, 15, 4, 5, 6, 7};
    // The upper bound of Range is exclusive, so this draws one of the teams 0 to 3. A repeat of
    // the first club is drawn again, and each redraw uses up a random number and shifts all later
    // swaps.
    const int b = engine::Random::Range(0, 4);
    int e = engine::Random::Range(0, 4);
    while (e == b) e = engine::Random::Range(0, 4);
    expected.push_back(b);
    expected.push_back(e);
    // The bound k + 1 lets a week swap with itself, so it can also stay where it is.
    for (int k = 15; k >= 1; --k) std::swap(expected[size_t(k)], expected[size_t(engine::Random::Range(0, k + 1))]);
    // The playoff weeks are added after the shuffle, which keeps their zeros at the end.
    expected.resize(19, 0);
    // Seeding again replays the same random numbers for the real construction.
    engine::Random::Seed(4242);
    sports->Ssn_New(9);
    EXPECT_EQ(sports->sched, expected);
}

TEST_F(CareerSeasonTest, StandingsPutMostWinsFirstAndBreakTiesByLowerTeamNumber) {
    // In the first row teams 5 and 6 both have five wins, so 5 comes before 6, followed by team 4
    // with three and team 7 with one.
    struct Case {
        std::vector<int32_t> divisionWins;  // teams 4..7
        std::vector<int32_t> order;
    } cases[] = {
        {{3, 5, 5, 1}, {5, 6, 4, 7}},
        {{2, 2, 2, 2}, {4, 5, 6, 7}},
        {{0, 1, 2, 3}, {7, 6, 5, 4}},
        {{4, 0, 4, 9}, {7, 4, 6, 5}},
    };
    for (const auto& c : cases) {
        std::vector<int32_t> wins(16, 0);
        // The offset of 4 puts the row on teams 4 to 7, the division asked for below.
        std::copy(c.divisionWins.begin(), c.divisionWins.end(), wins.begin() + 4);
        sports->teamWins = wins;
        EXPECT_EQ(sports->Ssn_OrderedDivision(1), c.order) << ::testing::PrintToString(c.divisionWins);
    }
}

TEST_F(CareerSeasonTest, AWholeSeasonPlaysThroughTheRegularWeeksAndTheBracketToTheTitle) {
    const int me = 5;
    sports->Ssn_New(me);
    for (int week = 1; week <= 16; ++week) {
        ASSERT_EQ(sports->Ssn_CurWeek(), week);
        const int opponent = sports->Ssn_CurOpponent();
        EXPECT_EQ(opponent, sports->sched[size_t(week - 1)]);
        sports->Ssn_GameFinished(true);
        const int total = std::accumulate(sports->teamWins.begin(), sports->teamWins.end(), 0);
        // Sixteen clubs play eight games a week and each game has one winner, so any other total
        // means that a game was lost or counted twice.
        EXPECT_EQ(total, 8 * week);
        for (int t = 0; t < 16; ++t) EXPECT_LE(sports->Ssn_WinsForTeam(t), week);
        EXPECT_EQ(sports->Ssn_WinsForTeam(me), week);
    }
    // Unbeaten: the division winner of division 1, bracket position 2.
    ASSERT_EQ(sports->Ssn_CurWeek(), 17);
    const auto bracket = SplitComma(Saver::Get("seasonPlf1"));
    ASSERT_EQ(bracket.size(), 8u);
    const auto name = [&](int t) { return sports->teamNames[size_t(t)]; };
    const auto d0 = sports->Ssn_OrderedDivision(0), d1 = sports->Ssn_OrderedDivision(1);
    const auto d2 = sports->Ssn_OrderedDivision(2), d3 = sports->Ssn_OrderedDivision(3);
    // Each pairing sets a division winner against the runner-up of the neighbouring division, so
    // the two clubs of one division cannot meet in the first round. Divisions 0 and 1 form the
    // upper half, 2 and 3 the lower.
    const std::vector<std::string> expected = {name(d0[0]), name(d1[1]), name(d1[0]), name(d0[1]),
                                               name(d2[0]), name(d3[1]), name(d3[0]), name(d2[1])};
    EXPECT_EQ(bracket, expected);
    EXPECT_EQ(bracket[2], name(me));
    // All three opponents are drawn at once when week 16 ends: from position 2 the club meets
    // position 3, then the winner of 0 and 1, then a club from the lower half.
    EXPECT_EQ(name(sports->sched[16]), bracket[3]);
    EXPECT_TRUE(name(sports->sched[17]) == bracket[0] || name(sports->sched[17]) == bracket[1]);
    const auto final4 = std::find(bracket.begin(), bracket.end(), name(sports->sched[18])) - bracket.begin();
    EXPECT_GE(final4, 4);
    // The pairing for week 19 is therefore already stored in week 17, with the club from the upper
    // half first.
    EXPECT_EQ(sports->Ssn_PlayoffNames(19), name(me) + "\n" + name(sports->sched[18]));

    for (int week = 17; week <= 19; ++week) {
        EXPECT_EQ(sports->Ssn_CurOpponent(), sports->sched[size_t(week - 1)]);
        sports->Ssn_GameFinished(true);
    }
    EXPECT_EQ(sports->Ssn_CurWeek(), 20);
    EXPECT_EQ(Saver::GetInt("snwe"), 20);
    // After the title the week stays at 20 and the opponent reads as 0, which is also a real team
    // number, so the week has to be checked first.
    EXPECT_EQ(sports->Ssn_CurOpponent(), 0);
    const auto before = sports->teamWins;
    sports->Ssn_GameFinished(true);  // nothing left to play
    EXPECT_EQ(sports->teamWins, before);
    EXPECT_EQ(sports->Ssn_CurWeek(), 20);
}

TEST_F(CareerSeasonTest, APlayoffLossEndsTheSeason) {
    sports->Ssn_New(0);
    std::vector<int32_t> wins(16, 4);
    // Fifteen wins against four put team 0 first in its division whatever the other results of
    // week 16 are.
    wins[0] = 15;
    SetSeasonState(*sports, 16, wins);
    sports->Ssn_GameFinished(true);
    ASSERT_EQ(sports->Ssn_CurWeek(), 17);
    sports->Ssn_GameFinished(false);
    EXPECT_EQ(sports->Ssn_CurWeek(), 0);
    EXPECT_FALSE(sports->Ssn_InProgress());
}

TEST_F(CareerSeasonTest, ThirdInTheDivisionAfterWeekSixteenMissesThePlayoffs) {
    sports->Ssn_New(0);
    std::vector<int32_t> wins(16, 7);
    // Even after winning week 16 team 0 has only 3 wins, behind 12, 12 and 7, and only the first
    // two of a division go through.
    wins[0] = 2;
    wins[1] = wins[2] = 12;
    SetSeasonState(*sports, 16, wins);
    sports->Ssn_GameFinished(true);
    EXPECT_EQ(sports->Ssn_CurWeek(), 0);
    EXPECT_EQ(Saver::GetInt("snwe"), 0);
    for (const char* key : {"seasonPlf1", "seasonPlf2", "seasonPlf3"}) EXPECT_EQ(Saver::Get(key), "") << key;
}

TEST_F(CareerSeasonTest, FromBracketPositionFiveThePathRunsThroughFourThenSixOrSevenThenTheUpperHalf) {
    // Each division ranked 12, 9, 6, 3 wins; the player (13) is runner-up of division 3.
    // Bracket: 0 5 | 4 1 || 8 13 | 12 9.
    const std::vector<int32_t> bracket = {0, 5, 4, 1, 8, 13, 12, 9};
    // The draws are collected over all seeds, so that the end of the test can show that every
    // possible opponent does come up.
    std::set<int> week18, week19;
    std::set<std::string> upperPairings;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        engine::Random::Seed(seed);
        sports->Ssn_New(13);
        std::vector<int32_t> wins(16);
        // Neighbouring ranks are three wins apart, so the one win a club can gain in week 16
        // cannot change the order and the bracket stays the same for every seed.
        for (int t = 0; t < 16; ++t) wins[size_t(t)] = 12 - 3 * (t % 4);
        SetSeasonState(*sports, 16, wins);
        sports->Ssn_GameFinished(true);
        ASSERT_EQ(sports->Ssn_CurWeek(), 17);
        // Positions pair off as 4 with 5, so the player at position 5 meets team 8. The winner of
        // positions 6 and 7, team 12 or 9, follows in week 18.
        EXPECT_EQ(sports->sched[16], 8);
        ASSERT_TRUE(sports->sched[17] == 12 || sports->sched[17] == 9);
        week18.insert(sports->sched[17]);
        const auto at = std::find(bracket.begin(), bracket.end(), sports->sched[18]) - bracket.begin();
        ASSERT_LT(at, 4);
        week19.insert(int(at));

        const auto names = [&](int pos) { return sports->teamNames[size_t(bracket[size_t(pos)])]; };
        const auto plf2 = SplitComma(Saver::Get("seasonPlf2"));
        ASSERT_EQ(plf2.size(), 4u);
        // The upper half's semifinal first: one of positions 0/1 with one of 2/3, lower first.
        EXPECT_TRUE(plf2[0] == names(0) || plf2[0] == names(1)) << plf2[0];
        EXPECT_TRUE(plf2[1] == names(2) || plf2[1] == names(3)) << plf2[1];
        upperPairings.insert(plf2[0] + "," + plf2[1]);
        // The lower half comes second and its lower position first, so the player stands third and
        // the week 18 opponent fourth.
        EXPECT_EQ(plf2[2], names(5));
        EXPECT_EQ(plf2[3], sports->teamNames[size_t(sports->sched[17])]);
        // The final opponent comes from that semifinal and is listed first (upper half).
        const auto plf3 = SplitComma(Saver::Get("seasonPlf3"));
        ASSERT_EQ(plf3.size(), 2u);
        EXPECT_EQ(plf3[0], sports->teamNames[size_t(sports->sched[18])]);
        EXPECT_TRUE(plf3[0] == plf2[0] || plf3[0] == plf2[1]);
        EXPECT_EQ(plf3[1], "Nighthawks");
    }
    // Two opponents are possible in week 18 and four in week 19. The upper semifinal has two times
    // two pairings, and the 60 seeds must produce all of them.
    EXPECT_EQ(week18.size(), 2u);
    EXPECT_EQ(week19, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(upperPairings.size(), 4u);
}

TEST_F(CareerSeasonTest, DifficultyGrowsWithTheWeekTheOpponentsWinsAndTheSameDivision) {
    // The difficulty is week / 40, plus the opponent's wins / 17 * 0.04, plus 0.05 for a rival of
    // the same division. Team 1 with 12 wins in week 16 gives 0.4 + 0.0282 + 0.05 = 0.4782.
    struct Case {
        int week, opponent, opponentWins;
        float difficulty;
    } cases[] = {
        {1, 4, 0, 0.025f},
        {16, 1, 12, 16.0f / 40 + 12.0f / 17 * 0.04f + 0.05f},
        {17, 9, 10, 17.0f / 40 + 10.0f / 17 * 0.04f},
    };
    // The player is team 0, so of the three opponents only team 1 shares the division and earns
    // the extra 0.05.
    sports->Ssn_New(0);
    for (const auto& c : cases) {
        sports->curWeek = c.week;
        sports->sched[size_t(c.week - 1)] = c.opponent;
        sports->teamWins[size_t(c.opponent)] = c.opponentWins;
        EXPECT_NEAR(sports->Ssn_CurDifficulty(), c.difficulty, 1e-6) << "week " << c.week;
    }
    // The rows use the formula themselves, so this checks one of them against a figure worked out
    // by hand.
    EXPECT_NEAR(cases[1].difficulty, 0.478, 5e-4);
}

TEST_F(CareerSeasonTest, PlayoffColumnsReadOneNamePerLineAndNothingBeforeThePlayoffs) {
    // Week 18 reads this list and turns its commas into line breaks. Week 19 has a list of its
    // own, which is not set here and so gives an empty text.
    Saver::Set("seasonPlf2", "Anvils,Bison,Comets,Dragons");
    EXPECT_EQ(Sports::Ssn_PlayoffNames(18), "Anvils\nBison\nComets\nDragons");
    EXPECT_EQ(Sports::Ssn_PlayoffNames(16), "");
    EXPECT_EQ(Sports::Ssn_PlayoffNames(19), "");
}

TEST_F(CareerSeasonTest, ADamagedStoredSeasonIsEndedInsteadOfPlayed) {
    sports->Ssn_New(3);
    // Three entries instead of nineteen: the length alone is enough for the load to refuse the
    // season and set the week to 0.
    Saver::Set("snsc", "1,2,3");
    sports->Ssn_Load();
    EXPECT_EQ(sports->Ssn_CurWeek(), 0);
    EXPECT_FALSE(sports->Ssn_InProgress());
    EXPECT_TRUE(engine::Log::Contains("stored season is damaged"));

    // A new season clears the first damage. The list stored next has the right nineteen entries,
    // so only the unknown team can cause the refusal.
    sports->Ssn_New(3);
    Saver::Set("snsc", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,99,0,0,0");  // no team 99
    sports->Ssn_Load();
    EXPECT_EQ(sports->Ssn_CurWeek(), 0);
    sports->Ssn_GameFinished(true);  // no week to record, nothing breaks
    EXPECT_EQ(sports->Ssn_CurWeek(), 0);
}

}  // namespace
