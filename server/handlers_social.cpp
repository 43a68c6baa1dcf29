// Prize claims, friend codes and leaderboards: claiming.php, friends.php, Soards.php, Boards.php.
//
// claiming.php: "1" grants (at most one grant per claim_period seconds per device, by the
// server's clock); "0:<seconds left>" refuses. friends.php: "1:<escaped owner name>" added, "2" no
// such code, "3" already entered, "4" refused (one's own code, a banned device, or more than
// friend_tries tries in friend_period seconds). Boards.php: the top list, the list around the
// player (the player on the seventh line unless the rank is among the first six) and its rank
// offset; a player without a score sees the top list in both places.
#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "server/app.h"
#include "services/protocol.h"

namespace server {
namespace {

int32_t NeedVcode(const Fields& f) { return NeedInt(f, "vcode", INT32_MIN, INT32_MAX); }

}  // namespace

Answer App::Claiming(const Fields& f) {
    const std::string device = NeedDevice(f, "tag");
    if (NeedVcode(f) != protocol::ClaimVcodeFor(device)) return Refuse(403);
    const int64_t now = Now();
    const Player p = EnsurePlayer(device, now).player;
    if (p.banned) return Text("0");
    int64_t left = 0;
    if (storage_->Claim(p.id, now, config_.claim_period, left)) return Text("1");
    return Text(fmt::format("0:{}", left));
}

Answer App::Friends(const Fields& f) {
    const std::string device = NeedDevice(f, "tag");
    const std::string& code = Need(f, "code", 32);
    if (NeedVcode(f) != protocol::FriendVcodeFor(device, code)) return Refuse(403);
    const int64_t now = Now();
    const Player p = EnsurePlayer(device, now).player;
    if (p.banned) return Text("4");
    std::string owner;
    // A code outside the alphabet cannot exist, but it still costs a try.
    const std::string lookup = protocol::IsFriendCode(code) ? code : std::string("-");
    const FriendResult r =
        storage_->AddFriend(p.id, lookup, now, config_.friend_tries, config_.friend_period, owner);
    if (r == FriendResult::Added) return Text("1:" + protocol::EscapeURL(owner));
    return Text(std::to_string(static_cast<int>(r)));
}

Answer App::PostScore(const Fields& f) {
    const std::string device = NeedDevice(f, "uID");
    const std::string& tag = Need(f, "tag", 200);
    const std::string& game = Need(f, "game", 64);
    const int32_t category = NeedInt(f, "cat", 1, 64);
    const int32_t score = NeedInt(f, "score", 0, INT32_MAX);
    if (game != config_.system_name) throw Refusal{400, "unknown game"};
    if (NeedVcode(f) != protocol::ScoreVcodeFor(tag, game, category, score)) return Refuse(403);
    const auto name = protocol::UnescapeURL(tag);
    if (!name) throw Refusal{400, "broken name"};
    const int64_t now = Now();
    const Player p = EnsurePlayer(device, now).player;
    if (p.banned) return Refuse(403);
    const std::string clean = protocol::FilterName(*name);
    if (!clean.empty() && clean != p.name) {
        storage_->SetName(p.id, clean, now);
        ranks_.SetName(p.id, BoardName(clean));
    } else if (ranks_.NameOf(p.id).empty()) {
        ranks_.SetName(p.id, BoardName(p.name));
    }
    const ScoreRow row = storage_->PutScore(p.id, category, score, now);
    ranks_.Put(category, p.id, row.score, row.seq);
    return Text("1");
}

Answer App::Boards(const Fields& f) {
    const std::string& game = Need(f, "game", 64);
    const std::string device = NeedDevice(f, "uID");
    const int32_t category = NeedInt(f, "cat", 1, 64);
    if (game != config_.system_name) throw Refusal{400, "unknown game"};
    const RankIndex::View v =
        ranks_.Answer(category, IdOf(device), config_.top_count, config_.around_count, 6, BoardName(""));
    if (!v.ranked) return Text(fmt::format("{}:{}:0", v.top, v.top));
    return Text(fmt::format("{}:{}:{}", v.top, v.around, v.first));
}

}  // namespace server
