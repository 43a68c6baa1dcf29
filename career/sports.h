// Sports: the career's data script on the "Camera" object, beside the framework and the game
// script. It keeps the season (16 simulated clubs in 4 divisions, 16 regular weeks and a
// three-week playoff bracket), the online playoff ladder (4 rounds), the pool of opponent
// names that fills the ladder's bracket, and the equipment table. The screens that draw these
// live in the game script and call the operations below; every state lives in the save store.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "career/equipment.h"
#include "platform/script.h"

class Sports : public engine::Script {
public:
    const char* TypeName() const override { return "Sports"; }
    void Bind(engine::SceneBinder& binder) override;  // teamNames, kSssnDivisions, prizes

    // ---- scene data ----
    std::vector<std::string> teamNames;       // 16 club names by team number
    std::vector<std::string> kSssnDivisions;  // 4 division names
    std::vector<EquipmentData> Equipment = DefaultEquipment();  // by kind

    // ---- season ----
    int32_t kSsnTeams = 16;
    int32_t kSsnWeeksReg = 16;
    int32_t kSsnPlfRounds = 3;
    int32_t kSsnPrize = 500;        // gold for winning the season
    int32_t kSsnTeamsPerDiv = 4;
    int32_t myTeam = 0;
    std::vector<int32_t> sched;     // opponent of weeks 1..19 (index week - 1)
    std::vector<int32_t> teamWins;  // wins of every team
    int32_t curWeek = 0;            // 1..16 regular, 17..19 playoffs, 20 won, 0 none

    bool Ssn_InProgress() const;
    void Ssn_New(int32_t chosenTeamNum);   // draws the schedule and saves
    void Ssn_Load();
    void Ssn_Save();
    void Ssn_GameFinished(bool didWin);    // the player's result of the current week; saves
    int32_t Ssn_CurWeek() const { return curWeek; }
    int32_t Ssn_CurOpponent() const;       // 0 outside weeks 1..19
    int32_t Ssn_YourTeam() const;
    int32_t Ssn_WinsForTeam(int32_t teamNum) const;
    static int32_t Ssn_DivisionForTeam(int32_t teamNum) { return teamNum / 4; }
    float Ssn_CurDifficulty() const;       // skill of the current opponent
    std::vector<int32_t> Ssn_OrderedDivision(int32_t divIndex) const;  // standings order
    static std::string Ssn_PlayoffNames(int32_t round);  // bracket column, one name a line
    void Ssn_Reset();                      // ends the season (no save of its own)
    // The other clubs' results of a regular week: 7 of the 12 others, drawn at random, win.
    void Ssn_AddWins(int32_t except1, int32_t except2);
    std::vector<int32_t> Ssn_SortDivision(int32_t division) const;
    std::string TeamName(int32_t teamNum) const;  // "" when the scene lacks it
    // A club's, division's or ball's name as the player reads it: the English name is its
    // key in the language file; a name the file lacks (a player's) shows as it is.
    static std::string Shown(const std::string& name);
    std::string ShownTeamName(int32_t teamNum) const { return Shown(TeamName(teamNum)); }

    // ---- playoff ladder ----
    int32_t kPlfRounds = 4;
    int32_t kPlfPrize = 200;            // gold for the championship
    std::vector<std::string> plf_names; // 7 bracket names ("???" while open)

    void Plf_Load();                    // starts a new run when none is stored
    static int32_t Plf_GetRound();
    void Plf_FoundPerson(const std::string& theirName);
    // One bracket column in the text component's colour and bold mark-up; `playerName` is the
    // framework's PlayerName. Round 4 answers the two finalists joined by ",".
    std::string Plf_NamesByRound(int32_t round, const std::string& playerName);
    bool Plf_Win();                     // true when that win was the championship
    static void Plf_Reset();

    // ---- opponent name pool ----
    static const std::vector<std::string>& BuiltInNames();  // the 106 stock handles
    static void StockRs();              // seeds the pool with 53 of them, shuffled
    static std::string NextR();         // takes the oldest name; "" when empty
    static int32_t NumRs();             // pieces of the pool (an empty pool counts 1)
    static void AddRs(const std::string& newRandos);
    void CallForRs(int32_t num);        // asks the server for `num` more names
    static void TakeNames(const std::vector<std::string>& nameReturn);  // the answer handler

    using ReturnFunction = std::function<void(const std::vector<std::string>&)>;
    using FailFunction = std::function<void()>;
    static constexpr float kCallTimeLimit = 16.0f;  // seconds of frame time
    // GETs the server script (path below "/System/", with its query), waits at most 16
    // seconds, and hands the answer split at ":" to returnFunction, or calls failFunction on a
    // time-out or transport error. A routine: start it on this script.
    engine::Routine CallScript(std::string script, ReturnFunction returnFunction, FailFunction failFunction);

private:
    void Ssn_DrawPlayoffs();
    void EnsureSeasonLoaded();
    void EnsurePlayoffsLoaded();
    void StorePlayoffNames();
};
