/*
 * Takes one request to one answer: Handle times it, logs it and turns exceptions into statuses,
 * while Route matches the path and method, decodes the fields, charges the rate budget and calls a
 * single handler. Helpers and handlers refuse by throwing Refusal, which Handle turns into a "-1"
 * answer. The constructor fills the player ids, ranks and matches from storage before any request
 * is handled; from then on ids_ is used only under idsMutex_. Each way through Route charges the
 * budget exactly once, and a new branch has to keep that.
 */
#include "server/app.h"

#include <chrono>

#include "platform/text.h"
#include "services/protocol.h"

namespace server {
namespace {

// "a=b&c=d" with every name and value unescaped strictly; a broken escape, a piece without
// "=", or a name given twice refuses the request.
Fields DecodeFields(std::string_view text) {
    Fields fields;
    if (text.empty()) return fields;
    for (const auto& piece : engine::text::Split(text, '&')) {
        if (piece.empty()) continue;
        // Splitting happens before unescaping, so an escaped "&" or "=" stays inside its value.
        // Only the first "=" separates: "a=b=c" gives "a" the value "b=c", and "a=" stores an
        // empty value.
        const size_t eq = piece.find('=');
        if (eq == std::string::npos) throw Refusal{400, "field without value"};
        auto name = protocol::UnescapeURL(std::string_view(piece).substr(0, eq));
        auto value = protocol::UnescapeURL(std::string_view(piece).substr(eq + 1));
        if (!name || !value) throw Refusal{400, "broken escape"};
        // Names are compared after unescaping, so "a" and "%61" count as the same field.
        if (!fields.emplace(std::move(*name), std::move(*value)).second) throw Refusal{400, "field given twice"};
    }
    return fields;
}

enum class Method { Get, Post };

struct Script {
    const char* name;
    Method method;
    bool inGameFolder;  // below "/System/" + the game's folder, else right below "/System/"
};

// Names match exactly, including case. A new script needs a row here and its own branch at the end
// of Route, where a name without one falls through to Boards.
constexpr Script kScripts[] = {
    {"checkUnlocks.php", Method::Get, true}, {"firstScript.php", Method::Get, true},
    {"CrewAdvance.php", Method::Post, true}, {"GameReport.php", Method::Post, true},
    {"GameRetrieve.php", Method::Post, true}, {"GRNs.php", Method::Get, false},
    {"claiming.php", Method::Get, true},     {"friends.php", Method::Get, true},
    {"Soards.php", Method::Post, false},     {"Boards.php", Method::Get, false},
};

}  // namespace

Answer Text(std::string body) { return Answer{200, std::move(body), 0}; }
Answer Refuse(int status) { return Answer{status, "-1", 0}; }

bool ValidDevice(std::string_view device) {
    if (device.empty() || device.size() > 64) return false;
    for (char c : device) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The result refers into `f`, so it must not outlive the fields. A field that is present but empty
// passes.
const std::string& Need(const Fields& f, std::string_view name, size_t maxBytes) {
    auto it = f.find(name);
    if (it == f.end()) throw Refusal{400, "missing field"};
    if (it->second.size() > maxBytes) throw Refusal{413, "field too long"};
    return it->second;
}

int32_t NeedInt(const Fields& f, std::string_view name, int32_t low, int32_t high) {
    // More than 16 bytes is refused with 413 before parsing; text that is no number, or one
    // outside low to high, gets 400.
    auto v = engine::text::ParseInt(Need(f, name, 16), low, high);
    if (!v) throw Refusal{400, "bad number"};
    return *v;
}

std::string NeedDevice(const Fields& f, std::string_view name) {
    // An id over 64 bytes is refused here with 413, so the check below answers 400 only for an
    // empty id or a bad character.
    const std::string& d = Need(f, name, 64);
    if (!ValidDevice(d)) throw Refusal{400, "bad device id"};
    return d;
}

// The log is kept by reference and must outlive the App. The shared state is built from config_
// and storage_, so those members must stay declared before state_.
App::App(Config config, std::unique_ptr<Storage> storage, RequestLog& log)
    : config_(std::move(config)),
      storage_(std::move(storage)),
      log_(log),
      state_(OpenSharedState(config_, *storage_)) {
    // The boards live in memory: every stored score and name, loaded once.
    storage_->EachPlayer([this](int64_t id, const std::string& device, const std::string& name) {
        ids_.emplace(device, id);
        // Names go into the ranks already escaped by BoardName; a player without a name gets no
        // entry.
        if (!name.empty()) ranks_.SetName(id, BoardName(name));
    });
    storage_->EachScore([this](const ScoreRow& r) { ranks_.Put(r.category, r.player, r.score, r.seq); });
    storage_->EachMatch([this](const std::string& system, const MatchCandidate& c) { matches_.Add(system, c); });
}

int64_t App::Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t App::IdOf(const std::string& device) const {
    {
        // The lock ends with this block, so the storage lookup below does not hold up other
        // threads.
        std::shared_lock lock(idsMutex_);
        auto it = ids_.find(device);
        if (it != ids_.end()) return it->second;
    }
    // With shared boards another process may have met the device first.
    if (!ranks_.Shared()) return 0;
    auto p = storage_->FindPlayer(device);
    return p ? p->id : 0;
}

NewPlayer App::EnsurePlayer(const std::string& device, int64_t now) {
    NewPlayer np = storage_->EnsurePlayer(device, now);
    // IdOf takes the same mutex, so it has to finish before the exclusive lock is taken. If two
    // threads get here for one device, the second emplace leaves the existing entry alone.
    if (!np.secret.empty() || IdOf(device) == 0) {
        std::unique_lock lock(idsMutex_);
        ids_.emplace(device, np.player.id);
    }
    return np;
}

std::string App::BoardName(const std::string& name) {
    // The game splits a board line at "-": a dash inside a name travels escaped.
    std::string out;
    // Dashes are replaced after the URL escaping, because the other order would escape the "%" of
    // "%2d" again. "A-B" becomes "A%2dB", and an empty name is shown as "Player".
    for (char c : protocol::EscapeURL(name.empty() ? std::string("Player") : name)) {
        if (c == '-') out += "%2d";
        else out += c;
    }
    return out;
}

bool App::MostlyWrites(std::string_view path) {
    // Only the end of the path is compared, so the answer is the same with or without the game
    // folder and does not say that the route exists.
    return engine::text::EndsWith(path, "/GameReport.php") || engine::text::EndsWith(path, "/Soards.php") ||
           engine::text::EndsWith(path, "/CrewAdvance.php");
}

Answer App::Handle(const Request& request) {
    const auto start = std::chrono::steady_clock::now();
    // Route fills these two by reference, so what it learned before throwing still reaches the
    // log.
    std::string script = "-", device;
    Answer answer;
    try {
        answer = Route(request, script, device);
    } catch (const Refusal& r) {
        answer = Refuse(r.status);
    } catch (const std::exception& e) {
        log_.Note("fault", e.what());
        answer = Refuse(500);
    } catch (...) {
        answer = Refuse(500);
    }
    // A 429 that names no waiting time tells the caller to wait one second.
    if (answer.status == 429 && answer.retryAfter == 0) answer.retryAfter = 1;
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    log_.Write(script, device, answer.status, micros, request.address);
    return answer;
}

Answer App::Route(const Request& request, std::string& script, std::string& device) {
    // Every request takes one from its address's budget and, once its device is known, from
    // the device's, both in one step (one round trip when the budgets live in Redis).
    auto allowed = [&](const std::string& who) { return state_->Allow(request.address, who); };
    // Refused requests are charged too, so a caller over budget gets 429 in place of the 404 or
    // 405.
    auto refuse = [&](int status) { return allowed("") ? Refuse(status) : Refuse(429); };
    if (request.path == "/health" || request.path == "/System/health") {
        script = "health";
        return allowed("") ? Text("ok") : Refuse(429);
    }
    if (request.path == "/consent") {  // the consent lookup's stand-in
        script = "consent";
        if (request.method != "GET") return refuse(405);
        return allowed("") ? ConsentLookup() : Refuse(429);
    }
    // "/System/" + [game folder "/"] + script
    std::string_view path = request.path;
    constexpr std::string_view kBase = "/System/";
    if (!engine::text::StartsWith(path, kBase)) return refuse(404);
    path.remove_prefix(kBase.size());
    const std::string folder = config_.system_name + "/";
    // With the folder name "abc", "/System/abc/friends.php" leaves "friends.php" with inFolder
    // true and matches. "/System/friends.php" leaves the same name with inFolder false and gets
    // 404.
    const bool inFolder = engine::text::StartsWith(path, folder);
    if (inFolder) path.remove_prefix(folder.size());
    const Script* found = nullptr;
    for (const Script& s : kScripts)
        if (path == s.name && s.inGameFolder == inFolder) found = &s;
    if (!found) return refuse(404);
    script = found->name;

    const bool post = request.method == "POST";
    // The first test catches GET and POST mixed up; the second catches other methods, such as PUT
    // on a GET script, which the first would let through.
    if (post != (found->method == Method::Post) || (!post && request.method != "GET")) return refuse(405);
    // Here the whole query is the device id, with no "name=value" pairs, so it must be handled
    // before DecodeFields. An invalid id leaves `device` empty for the budget and the log, and
    // FirstScript still receives the raw query.
    if (script == "firstScript.php") {
        if (ValidDevice(request.query)) device = std::string(request.query);
        if (!allowed(device)) return Refuse(429);
        return FirstScript(request.query);
    }
    Fields fields;
    try {
        fields = DecodeFields(post ? request.body : request.query);
    } catch (const Refusal&) {
        // Undecodable fields name no device, so the charge goes to the address alone before the
        // refusal travels on to Handle.
        if (!allowed("")) return Refuse(429);
        throw;
    }
    // The first of these fields holding a valid id wins, so a malformed DeviceID falls through to
    // uID. This only picks whom to charge and log; the handlers receive the fields unchanged.
    for (std::string_view key : {"DeviceID", "uID", "tag"}) {
        if (key == "tag" && script == "Soards.php") continue;  // there "tag" is the player's name
        auto it = fields.find(key);
        if (it != fields.end() && ValidDevice(it->second)) {
            device = it->second;
            break;
        }
    }
    if (!allowed(device)) return Refuse(429);

    if (script == "checkUnlocks.php") return CheckUnlocks(fields);
    if (script == "CrewAdvance.php") return CrewAdvance(fields);
    if (script == "GameReport.php") return GameReport(fields);
    if (script == "GameRetrieve.php") return GameRetrieve(fields);
    if (script == "GRNs.php") return Names(fields);
    if (script == "claiming.php") return Claiming(fields);
    if (script == "friends.php") return Friends(fields);
    if (script == "Soards.php") return PostScore(fields);
    return Boards(fields);
}

}  // namespace server
