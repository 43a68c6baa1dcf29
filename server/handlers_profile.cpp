// The unlock check, the server time and the secret: checkUnlocks.php, firstScript.php,
// CrewAdvance.php.
//
// Which code an unlock check answers, first match wins:
//   69  the device is banned (every check, with the server time)
//   70  a ban was lifted since the last check (once, with the server time)
//   10  gifts are waiting: all of them at once as the prize list (element i >= 1 is slot i-1),
//       each paid exactly once, with the server time
//    2  the count of players who entered the device's code changed since the device was last
//       told, and the device asked firstScript.php for the time within resume_window seconds:
//       that pair is the game's resume refresh, whose time comes from firstScript.php. A launch
//       check never gets code 2, because the game refuses to go online on an answer without time.
//    3  everything else: the server time
// Field 2 carries the device's secret when this check created it; later answers leave it empty
// (the server keeps only a hash, so it cannot send it again; CrewAdvance.php issues a new one).
#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "server/app.h"

namespace server {

Answer App::CheckUnlocks(const Fields& f) {
    const std::string device = NeedDevice(f, "tag");
    if (auto it = f.find("DeviceID"); it != f.end() && it->second != device) throw Refusal{400, "two device ids"};
    const int64_t now = Now();
    NewPlayer np = EnsurePlayer(device, now);
    const Player& p = np.player;
    const std::string head = fmt::format("{}:{}", p.code, np.secret);
    if (p.banned) return Text(fmt::format("69:{}:{}", head, now));
    if (p.unbanNotice) {
        storage_->ClearUnbanNotice(p.id);
        return Text(fmt::format("70:{}:{}", head, now));
    }
    if (p.giftsWaiting) {
        const auto slots = storage_->TakeGifts(p.id, now);
        size_t last = 0;
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i] > 0) last = i + 1;
        std::string list = "0";
        for (size_t i = 0; i < last; ++i) list += fmt::format(",{}", std::min<int64_t>(slots[i], INT32_MAX));
        return Text(fmt::format("10:{}:{}:{}:", head, now, list));
    }
    // A device never told counts as told 0: a new player has nothing to hear yet.
    if (p.friendCount != std::max(0, p.friendCountSent) && state_->ResumedRecently(device)) {
        storage_->MarkFriendCountSent(p.id, p.friendCount);
        return Text(fmt::format("2:{}:{}", head, p.friendCount));
    }
    return Text(fmt::format("3:{}:{}", head, now));
}

Answer App::FirstScript(std::string_view query) {
    if (ValidDevice(query)) state_->NoteResume(std::string(query));
    return Text(fmt::format("1:{}", Now()));
}

Answer App::CrewAdvance(const Fields& f) {
    // A known device gets a fresh secret; the old one stops being valid.
    auto it = f.find("DeviceID");
    if (it == f.end() || !ValidDevice(it->second)) return Text("-1");
    auto p = storage_->FindPlayer(it->second);
    if (!p || p->banned) return Text("-1");
    const std::string secret = storage_->RotateSecret(p->id);
    if (secret.empty()) return Text("-1");
    return Text("1:" + secret);
}

}  // namespace server
