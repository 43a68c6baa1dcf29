// The matchmaking answer ("GameRetrieve.php"): one record "mode,id,name,seed" ",,,," prefix
// [",,,," action] of another player, and the rematch answer's records of one opponent. What
// the reader accepts must be what the match can use: a seed of -1000 to 1000 other than 0, an
// id of 0 or more, a name that is one clean line, a recording's mode among the online modes,
// and at most the rematch records the game keeps, each one a recording.
#include <string>

#include "fuzz/fuzz_support.h"
#include "match/matchmaking.h"
#include "platform/text.h"

namespace {
void Check(const OpponentRecord& r) {
    if (r.Seed == 0 || r.Seed < -1000 || r.Seed > 1000) fuzz::Broken("a seed the wind cannot use");
    if (r.DatabaseID < 0) fuzz::Broken("a negative opponent id");
    if (r.Name != engine::text::StripControl(r.Name)) fuzz::Broken("a name with a control character");
    if (r.Action && (r.Mode < 1 || r.Mode > 999)) fuzz::Broken("a recording outside the online modes");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("match_answer");
    const std::string answer = fuzz::Text(data, size);
    if (auto r = matchmaking::ReadAnswer(answer, "fuzz")) Check(*r);
    const auto records = matchmaking::RematchRecords(answer);
    if (records.size() > matchmaking::kMaxRematchRecords) fuzz::Broken("more rematch records than the game keeps");
    for (const auto& rec : records) {
        auto r = matchmaking::ReadAnswer(rec, "fuzz rematch");
        if (!r || !r->Action) fuzz::Broken("a kept rematch record that is not a recording");
        Check(*r);
    }
    fuzz::ForgetLog();
    return 0;
}
