// Server tunes: named game constants the server can adjust without a new release. The game
// declares each once at start-up with its default; the values the unlock check brings replace
// them and are saved, so the next start uses them before the server has answered. This game
// declares none, so the mechanism stays inert: nothing is waited for and nothing is saved but
// the "RefreshedTunes" flag.
#include <fmt/format.h>

#include "career/saver.h"
#include "framework/menus.h"
#include "match/game.h"
#include "platform/log.h"
#include "platform/text.h"
#include "services/remotes.h"

using namespace engine;

void Menus::StartServerTunes() {
    StopRoutine("InitializeTunes");
    StartRoutine("InitializeTunes", InitializeTunes());
}

// Once per run: the declarations with their saved or default values, then, if any tune was
// declared, the server's values as soon as an unlock answer has brought them.
Routine Menus::InitializeTunes() {
    Tunes.clear();
    TunesStrings.clear();
    TunesList.clear();
    TuningVariableIsString.clear();
    ReceivedTuneVariable = false;
    RefreshedTunes = Saver::GetBoolean("RefreshedTunes");
    if (TuneDeclarations) TuneDeclarations();
    else Game::InitializeTune();
    Saver::Set("RefreshedTunes", true);
    Saver::Save();
    if (!ReceivedTuneVariable) co_return;
    co_await Until([] { return Remotes::TuneData.has_value(); });
    ParseServerTunes(*Remotes::TuneData, Remotes::TuneOffset);
}

// A number tune: the saved value from the second start on, else the default (saved).
void Menus::TuneAdd(const std::string& SaverVar, float Var) {
    TuningVariableIsString.push_back(false);
    ReceivedTuneVariable = true;
    float value = Var;
    if (Saver::Get(SaverVar).empty() || !RefreshedTunes) Saver::Set(SaverVar, Var);
    else value = Saver::GetFloat(SaverVar);
    Tunes[SaverVar] = value;
    TunesList.push_back(SaverVar);
}

// A text tune, the same way.
void Menus::TuneAdd(const std::string& SaverVar, const std::string& Var) {
    TuningVariableIsString.push_back(true);
    ReceivedTuneVariable = true;
    std::string value = Var;
    if (Saver::Get(SaverVar).empty() || !RefreshedTunes) Saver::Set(SaverVar, Var);
    else value = Saver::Get(SaverVar);
    TunesStrings[SaverVar] = value;
    TunesList.push_back(SaverVar);
}

float Menus::Tune(const std::string& Name) {
    auto it = Tunes.find(Name);
    if (it != Tunes.end()) return it->second;
    Log::Error("Tune key " + Name + " not present in Tunes dictionary");
    return 0;
}

std::string Menus::TuneString(const std::string& Name) {
    auto it = TunesStrings.find(Name);
    if (it != TunesStrings.end()) return it->second;
    Log::Error("Tune key " + Name + " not present in TunesStrings dictionary");
    return "";
}

// The server's values, one per declared tune in the order of declaration, from `offset` on.
// Too few values apply none; a number that does not read keeps that tune's value.
void Menus::ParseServerTunes(const std::vector<std::string>& fields, int32_t offset) {
    const size_t start = offset < 0 ? 0 : size_t(offset);
    const size_t count = fields.size() > start ? fields.size() - start : 0;
    if (count < 1) {
        Log::Error("Game.InitializeTune() defined tune variables, but we didn't receive any back from server");
        return;
    }
    const size_t declared = TunesList.size();
    if (count >= declared) {
        for (size_t i = 0; i < count; ++i) {
            const std::string& value = fields[start + i];
            if (i >= declared) {
                Log::Info("More server tunes than expected. Value: " + text::StripControl(value));
                continue;
            }
            const std::string& name = TunesList[i];
            const bool isText = i < TuningVariableIsString.size() && TuningVariableIsString[i];
            if (isText) {
                TunesStrings[name] = value;
                Saver::Set(name, value);
            } else if (auto number = text::ParseFloat(value)) {
                Tunes[name] = *number;
                Saver::Set(name, *number);
            } else {
                Log::Error("Tuning variable named " + name +
                           " is a number according to Game.InitializeTune(), but the server variable couldn't be parsed");
            }
        }
        Saver::Save();
    }
    if (declared > 0 && declared != count)
        Log::Error(fmt::format("Game.InitializeTune() defined {} tunes, but we received {} from server", declared, count));
}
