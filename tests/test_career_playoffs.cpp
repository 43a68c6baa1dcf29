// The online playoff ladder: a new bracket, the opponents found round by round, the exact
// mark-up of the bracket columns, the championship and the resets.
#include "career_fixture.h"

namespace {

// Opponents are dimmed, and the player's own line is bright and bold; "Me" is the name the tests
// pass in.
const std::string kDim = "<color=#b3b3b3>";
const std::string kMe = "<b><color=#ededed>Me</color></b>";

// The three builders spread the names as a bracket does: every line in round 1, every second line
// in round 2, and three empty lines above the player in round 3.
std::string Column1(const std::string& lines) { return kDim + lines + "</color>\n" + kMe; }
std::string Column2(const std::string& a, const std::string& b, const std::string& c) {
    return kDim + a + "\n\n" + b + "\n\n" + c + "</color>\n\n" + kMe;
}
std::string Column3(const std::string& a) { return kDim + a + "</color>\n\n\n\n" + kMe; }
// The championship has no column: both finalists come in one string parted by a comma, and here
// the opponent is the bold one.
std::string Final(const std::string& opponent) {
    return "<color=#ededed>Me</color>,<b><color=#b3b3b3>" + opponent + "</color></b>";
}

using CareerPlayoffsTest = CareerTest;

TEST_F(CareerPlayoffsTest, ANewRunTakesThreeFillersAndShowsSixOpenLinesAboveThePlayer) {
    // Four names for three filler places, so the one left over shows that exactly three were
    // taken, from the front.
    Saver::Set("randos", "Kickzilla,TurfTitan,Hashmark,Kick6");
    sports->Plf_Load();
    EXPECT_EQ(Sports::Plf_GetRound(), 1);
    // Seven places: 0 to 2 for the opponents of rounds 1 to 3, 3 to 5 for the fillers, 6 for the
    // championship opponent. The list is stored with a closing comma.
    EXPECT_EQ(Saver::Get("plfNames"), "???,???,???,Kickzilla,TurfTitan,Hashmark,???,");
    EXPECT_EQ(Saver::Get("randos"), "Kick6");
    EXPECT_EQ(sports->Plf_NamesByRound(1, "Me"), Column1("???\n???\n???\n???\n???\n???"));
    EXPECT_EQ(sports->Plf_NamesByRound(5, "Me"), "");
    EXPECT_EQ(sports->Plf_NamesByRound(0, "Me"), "");

    // Opening the screen again keeps the bracket.
    sports->Plf_Load();
    EXPECT_EQ(sports->plf_names[3], "Kickzilla");
    EXPECT_EQ(Saver::Get("randos"), "Kick6");
}

TEST_F(CareerPlayoffsTest, TheLadderFillsTheBracketRoundByRoundUpToTheChampionship) {
    // Enough names for two runs: F3 to F5 fill this bracket, and N1 to N3 the one opened after the
    // title.
    Saver::Set("randos", "F3,F4,F5,N1,N2,N3");
    sports->Plf_Load();
    // Finding an opponent also uncovers other results: with Opp2 the filler F3 appears beside them
    // in column 1, and with Opp3 come F4 and F5.
    struct Step {
        const char* found;  // nullptr: no opponent found yet in this round
        int round;
        // An empty string here means the column is not checked in this step, not that it must be
        // empty.
        std::string col1, col2, col3, final;
    } steps[] = {
        {"Opp1", 1, Column1("???\n???\n???\n???\n???\nOpp1"), "", "", ""},
        {nullptr, 2, Column1("???\n???\n???\n???\n???\nOpp1"), Column2("???", "???", "???"), "", ""},
        {"Opp2", 2, Column1("???\n???\n???\nF3\nOpp2\nOpp1"), Column2("???", "???", "Opp2"), "", ""},
        {nullptr, 3, Column1("???\n???\n???\nF3\nOpp2\nOpp1"), Column2("???", "???", "Opp2"), Column3("???"), ""},
        {"Opp3", 3, Column1("F5\nF4\nOpp3\nF3\nOpp2\nOpp1"), Column2("F5", "Opp3", "Opp2"), Column3("Opp3"), ""},
        {nullptr, 4, "", "", "", Final("???")},
        {"Champ", 4, "", "", "", Final("Champ")},
    };
    int round = 1;
    for (const auto& s : steps) {
        // A row with a new round is reached by winning the previous one, so the rows must stay in
        // order and rise by one round at a time. These wins return false because the title is not
        // yet decided.
        if (s.round != round) {
            EXPECT_FALSE(sports->Plf_Win());
            round = s.round;
        }
        ASSERT_EQ(Sports::Plf_GetRound(), s.round);
        if (s.found) sports->Plf_FoundPerson(s.found);
        const std::string where = std::string("round ") + std::to_string(s.round) + (s.found ? " found" : " open");
        if (!s.col1.empty()) {
            EXPECT_EQ(sports->Plf_NamesByRound(1, "Me"), s.col1) << where;
        }
        if (!s.col2.empty()) {
            EXPECT_EQ(sports->Plf_NamesByRound(2, "Me"), s.col2) << where;
        }
        if (!s.col3.empty()) {
            EXPECT_EQ(sports->Plf_NamesByRound(3, "Me"), s.col3) << where;
        }
        if (!s.final.empty()) {
            EXPECT_EQ(sports->Plf_NamesByRound(4, "Me"), s.final) << where;
        }
    }
    // The store keeps the fixed places, not the order on the screen, where column 1 reads F5, F4,
    // Opp3, F3, Opp2, Opp1 from the top.
    EXPECT_EQ(Saver::Get("plfNames"), "Opp1,Opp2,Opp3,F3,F4,F5,Champ,");

    EXPECT_TRUE(sports->Plf_Win());  // the championship
    EXPECT_EQ(Sports::Plf_GetRound(), 0);
    EXPECT_EQ(Saver::Get("plfNames"), "");
    sports->Plf_Load();  // the next visit: a fresh bracket with the next three names
    EXPECT_EQ(Sports::Plf_GetRound(), 1);
    EXPECT_EQ(Saver::Get("plfNames"), "???,???,???,N1,N2,N3,???,");
}

TEST_F(CareerPlayoffsTest, ALossResetsAndAShortStoredBracketStartsANewRun) {
    Saver::Set("randos", "A1,B2,C3,D4,E5,F6");
    sports->Plf_Load();
    sports->Plf_FoundPerson("Opp1");
    EXPECT_FALSE(sports->Plf_Win());
    // A loss is recorded by the reset alone; it drops both the round that the win had advanced and
    // the stored names.
    Sports::Plf_Reset();
    EXPECT_EQ(Sports::Plf_GetRound(), 0);
    EXPECT_EQ(Saver::Get("plfNames"), "");

    Saver::Set("plfNames", "a,b,c,");  // six characters
    // The stored round 3 must not outlive the unusable bracket. The load goes back to round 1 and
    // takes D4 to F6, since the first run used up A1 to C3.
    Saver::Set("plrn", 3);
    sports->Plf_Load();
    EXPECT_EQ(Sports::Plf_GetRound(), 1);
    EXPECT_EQ(Saver::Get("plfNames"), "???,???,???,D4,E5,F6,???,");
}

TEST_F(CareerPlayoffsTest, TheBracketSurvivesARestartAndNamesCannotSplitIt) {
    Saver::Set("randos", "A1,B2,C3");
    sports->Plf_Load();
    // The stored list is split at commas, so a comma inside a name would move every later place by
    // one; it is removed from the name instead.
    sports->Plf_FoundPerson("Jo,Bloggs");
    Saver::Save();
    Saver::ResetForTests();
    // Emptying the list in memory makes sure that the names checked below come from the store.
    sports->plf_names.clear();
    sports->Plf_Load();
    ASSERT_EQ(sports->plf_names.size(), 7u);
    EXPECT_EQ(sports->plf_names[0], "JoBloggs");
    EXPECT_EQ(sports->plf_names[5], "C3");
    EXPECT_EQ(sports->plf_names[6], "???");
}

// No pool is set here. The three fillers become empty strings but keep their places, so the
// championship slot is still at index 6.
TEST_F(CareerPlayoffsTest, AnEmptyNamePoolGivesEmptyFillers) {
    sports->Plf_Load();
    EXPECT_EQ(Saver::Get("plfNames"), "???,???,???,,,,???,");
    for (size_t k = 3; k <= 5; ++k) EXPECT_EQ(sports->plf_names[k], "");
}

}  // namespace
