/*
 * Keeps ranked boards and shown names in Redis and turns the replies into numbers and "name-score"
 * lines. A call borrows a connection from Get as a Lease, runs a command or a Lua script on it and
 * reads the reply; the end of the Lease offers the connection to the idle pool. Single scripts go
 * by hash through Eval, while bulk writes queue commands with Append and read their answers with
 * Collect. The mutex guards the idle list, and network traffic runs outside it.
 */
#include "server/redis_ranks.h"

#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>
#include <hiredis/hiredis.h>

#include "platform/text.h"

namespace server {
namespace {

constexpr int64_t kSeqTop = 999999999999999;  // seq below 10^15: the member keeps 15 digits
constexpr const char* kNames = "qv:names";
constexpr const char* kBuilt = "qv:built";

std::string BoardKey(int32_t board) { return fmt::format("qv:board:{}", board); }
std::string MembersKey(int32_t board) { return fmt::format("qv:members:{}", board); }
// Zero padding makes text order equal number order: seq 7 gives the prefix 999999999999992 and seq
// 8 gives 999999999999991, so the earlier post is the larger text. This holds for seq from 0 to
// kSeqTop; beyond that the width or the sign changes.
std::string Member(int64_t player, int64_t seq) { return fmt::format("{:015d}:{}", kSeqTop - seq, player); }

// KEYS: board, members. ARGV: player, score, member. A member no newer than the kept one
// changes nothing (its prefix is then not smaller).
constexpr const char* kPutScript = R"lua(
local old = redis.call('HGET', KEYS[2], ARGV[1])
if old then
  if old <= ARGV[3] then return 0 end
  redis.call('ZREM', KEYS[1], old)
end
redis.call('ZADD', KEYS[1], ARGV[2], ARGV[3])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[3])
return 1
)lua";

// KEYS: board, members. ARGV: player.
constexpr const char* kRankScript = R"lua(
local m = redis.call('HGET', KEYS[2], ARGV[1])
if not m then return -1 end
local r = redis.call('ZREVRANK', KEYS[1], m)
if not r then return -1 end
return r
)lua";

// KEYS: board, names. ARGV: first, last. Answers name, score, name, score, ... ("" for no name).
constexpr const char* kLinesScript = R"lua(
local rows = redis.call('ZREVRANGE', KEYS[1], ARGV[1], ARGV[2], 'WITHSCORES')
local out = {}
for i = 1, #rows, 2 do
  local player = string.match(rows[i], ':(%d+)$')
  local name = redis.call('HGET', KEYS[2], player)
  out[#out + 1] = name or ''
  out[#out + 1] = rows[i + 1]
end
return out
)lua";

// KEYS: board, members, names, the built mark. ARGV: player, top count, around count, places
// above. Answers {0} without the mark, else {1, rank, first, top lines, around lines}, the
// lines as name, score, name, score, ...
constexpr const char* kAnswerScript = R"lua(
if redis.call('EXISTS', KEYS[4]) == 0 then return {0} end
local function lines(first, last)
  local rows = redis.call('ZREVRANGE', KEYS[1], first, last, 'WITHSCORES')
  if #rows == 0 then return {} end
  local players = {}
  for i = 1, #rows, 2 do players[#players + 1] = string.match(rows[i], ':(%d+)$') end
  local names = redis.call('HMGET', KEYS[3], unpack(players))
  local out = {}
  for i = 1, #players do
    out[#out + 1] = names[i] or ''
    out[#out + 1] = rows[2 * i]
  end
  return out
end
local top = lines(0, tonumber(ARGV[2]) - 1)
local rank = -1
local m = redis.call('HGET', KEYS[2], ARGV[1])
if m then rank = redis.call('ZREVRANK', KEYS[1], m) or -1 end
local first = 0
local around = {}
if rank >= 0 then
  first = math.max(0, rank - tonumber(ARGV[4]))
  around = lines(first, first + tonumber(ARGV[3]) - 1)
end
return {1, rank, first, top, around}
)lua";

// Owns one hiredis reply and frees it once: a move leaves the source null, so its destructor has
// nothing to free. A null r stands for a command that got no reply, which Check turns into an
// exception.
struct Reply {
    explicit Reply(void* r) : r(static_cast<redisReply*>(r)) {}
    Reply(Reply&& o) noexcept : r(o.r) { o.r = nullptr; }
    ~Reply() {
        if (r) freeReplyObject(r);
    }
    redisReply* r;
};

}  // namespace

struct RedisRanks::Conn {
    redisContext* c = nullptr;
    // Keyed by the script's address, not its text, so a script has to be a constant that stays in
    // place. Other text put at a known address would run under the old hash.
    std::unordered_map<const char*, std::string> shas;
    ~Conn() {
        if (c) redisFree(c);
    }
    // One command from its words, its answer unchecked.
    Reply Send(const std::vector<std::string>& words) {
        // Lengths go beside the pointers, so a name with spaces or zero bytes stays one word. The
        // pointers lead into `words`, which must not change before the command is sent.
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& w : words) {
            argv.push_back(w.data());
            lens.push_back(w.size());
        }
        return Reply(redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()));
    }
    // The same; throws on a lost connection or an error answer.
    Reply Run(const std::vector<std::string>& words) {
        Reply reply = Send(words);
        Check(reply);
        return reply;
    }
    // A script by its hash, loaded once per connection (again when Redis forgot it).
    Reply Eval(const char* script, const std::vector<std::string>& keysAndArgs) {
        // Two rounds cover a Redis that dropped its script cache: NOSCRIPT erases the hash, and
        // the second round loads the script anew and sends the same words. NOSCRIPT means the
        // script did not run, so the repeat applies no change twice.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto it = shas.find(script);
            if (it == shas.end()) {
                Reply loaded = Run({"SCRIPT", "LOAD", script});
                if (loaded.r->type != REDIS_REPLY_STRING) throw std::runtime_error("Redis: no script hash");
                it = shas.emplace(script, std::string(loaded.r->str, loaded.r->len)).first;
            }
            std::vector<std::string> words{"EVALSHA", it->second};
            words.insert(words.end(), keysAndArgs.begin(), keysAndArgs.end());
            // Send rather than Run, since Run would throw on the NOSCRIPT answer before the retry
            // could see it.
            Reply reply = Send(words);
            if (reply.r && reply.r->type == REDIS_REPLY_ERROR && std::string(reply.r->str).rfind("NOSCRIPT", 0) == 0) {
                shas.erase(script);
                continue;
            }
            Check(reply);
            return reply;
        }
        throw std::runtime_error("Redis: the script would not load");
    }
    // Puts a command into the connection's output buffer without waiting for an answer; Collect
    // sends the buffer and reads the replies.
    void Append(const std::vector<std::string>& words) {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        for (const auto& w : words) {
            argv.push_back(w.data());
            lens.push_back(w.size());
        }
        if (redisAppendCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data()) != REDIS_OK)
            throw std::runtime_error(std::string("Redis: ") + c->errstr);
    }
    void Collect(size_t count) {
        for (size_t i = 0; i < count; ++i) {
            void* raw = nullptr;
            // Writes out what is still queued, then blocks for one answer, in the order of the
            // commands. `count` must not exceed the commands appended, or this waits for an answer
            // that is not due.
            if (redisGetReply(c, &raw) != REDIS_OK) throw std::runtime_error(std::string("Redis: ") + c->errstr);
            // Wrapped before the check, so that the reply is freed when Check throws.
            Reply reply(raw);
            Check(reply);
        }
    }
    void Check(const Reply& reply) const {
        // Without a reply the reason is in the connection's errstr. An error reply, below, comes
        // over a working connection and brings its own text.
        if (!reply.r) throw std::runtime_error(std::string("Redis: ") + (c->errstr[0] ? c->errstr : "no answer"));
        if (reply.r->type == REDIS_REPLY_ERROR) throw std::runtime_error(std::string("Redis: ") + reply.r->str);
    }
};

// Lends a connection to one borrower and hands it to Return at the end, also when an exception
// unwinds the call. A moved-from Lease holds null and returns nothing. The owner is kept by
// reference, so a Lease must not outlive its RedisRanks.
class RedisRanks::Lease {
public:
    Lease(RedisRanks& owner, std::unique_ptr<Conn> c) : owner_(owner), c_(std::move(c)) {}
    Lease(Lease&&) = default;
    ~Lease() {
        if (c_) owner_.Return(std::move(c_));
    }
    Conn* operator->() { return c_.get(); }

private:
    RedisRanks& owner_;
    std::unique_ptr<Conn> c_;
};

RedisRanks::RedisRanks(std::string address, int poolSize) : address_(std::move(address)), poolSize_(poolSize) {
    Get()->Run({"PING"});
}

// Defaulted here, where Conn is complete: destroying idle_ deletes the connections, which the
// header's forward declaration does not allow.
RedisRanks::~RedisRanks() = default;

RedisRanks::Lease RedisRanks::Get() {
    {
        // Takes the connection returned last. When none is idle, a new one is opened after the
        // lock is released, so a slow connect does not hold up other threads.
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    auto conn = std::make_unique<Conn>();
    const timeval timeout{2, 0};
    if (address_.rfind("unix:", 0) == 0) {
        conn->c = redisConnectUnixWithTimeout(address_.substr(5).c_str(), timeout);
    } else {
        // The last colon splits off the port, so a host may contain colons itself: "::1:6379"
        // gives host "::1" and port 6379.
        const size_t colon = address_.rfind(':');
        const auto port = engine::text::ParseInt(colon == std::string::npos ? "" : address_.substr(colon + 1), 1, 65535);
        if (!port) throw std::runtime_error("Redis address is unix:PATH or HOST:PORT");
        conn->c = redisConnectWithTimeout(address_.substr(0, colon).c_str(), *port, timeout);
    }
    // A failed connect still yields a context, with err set and the reason in errstr; null means
    // there was no memory for one. The throw frees the context through Conn's destructor.
    if (!conn->c || conn->c->err)
        throw std::runtime_error(std::string("cannot connect to Redis: ") + (conn->c ? conn->c->errstr : "no memory"));
    // The timeout given above covers connecting. This sets the same two seconds for later reads
    // and writes, so a silent Redis ends in an exception instead of a stuck thread.
    redisSetTimeout(conn->c, timeout);
    return Lease(*this, std::move(conn));
}

void RedisRanks::Return(std::unique_ptr<Conn> c) {
    std::lock_guard lock(mutex_);
    // A hiredis context cannot be used again once err is set, so it is closed as `c` goes away. A
    // working one is closed too when the pool is full: with poolSize_ 8 and 8 idle, the ninth is
    // not kept.
    if (!c->c->err && static_cast<int>(idle_.size()) < poolSize_) idle_.push_back(std::move(c));
}

void RedisRanks::Put(int32_t board, int64_t player, int64_t score, int64_t seq) {
    // The leading "2" tells EVALSHA how many of the next words are KEYS; the rest become ARGV.
    // Writing the same seq again changes nothing, even with another score, because its member
    // equals the kept one.
    Get()->Eval(kPutScript, {"2", BoardKey(board), MembersKey(board), std::to_string(player), std::to_string(score),
                             Member(player, seq)});
}

void RedisRanks::PutMany(const std::vector<Row>& rows) {
    // One lease for the whole run, since queued commands and their answers belong to the same
    // connection.
    auto c = Get();
    // By its hash: a million rows do not send the script's text a million times.
    Reply loaded = c->Run({"SCRIPT", "LOAD", kPutScript});
    if (loaded.r->type != REDIS_REPLY_STRING) throw std::runtime_error("Redis: no script hash");
    const std::string sha(loaded.r->str, loaded.r->len);
    constexpr size_t kBatch = 1000;
    // Batches bound the commands and answers waiting at once: 2500 rows go as 1000, 1000 and 500.
    // The run is not one transaction, so an exception leaves earlier rows in Redis; sending those
    // again changes nothing, as the script skips members it already has.
    for (size_t at = 0; at < rows.size(); at += kBatch) {
        const size_t end = std::min(rows.size(), at + kBatch);
        for (size_t i = at; i < end; ++i) {
            const Row& r = rows[i];
            c->Append({"EVALSHA", sha, "2", BoardKey(r.board), MembersKey(r.board), std::to_string(r.player),
                       std::to_string(r.score), Member(r.player, r.seq)});
        }
        c->Collect(end - at);
    }
}

int64_t RedisRanks::RankOf(int32_t board, int64_t player) {
    // The Lease is a temporary that ends with this statement. The reply owns its memory, so it can
    // still be read after the connection has gone back.
    Reply r = Get()->Eval(kRankScript, {"2", BoardKey(board), MembersKey(board), std::to_string(player)});
    return r.r->type == REDIS_REPLY_INTEGER ? r.r->integer : -1;
}

int64_t RedisRanks::Size(int32_t board) {
    // ZCARD counts a missing key as 0, so a board without scores is empty rather than an error.
    Reply r = Get()->Run({"ZCARD", BoardKey(board)});
    return r.r->type == REDIS_REPLY_INTEGER ? r.r->integer : 0;
}

namespace {

// Board lines "name-score" joined by "," from a flat array of name, score, name, score, ...
std::string LinesFrom(const redisReply* r, const std::string& fallback) {
    std::string out;
    if (r->type != REDIS_REPLY_ARRAY) return out;
    // Takes two elements a step; the bound skips an odd one at the end. The array "A", "50", "",
    // "40" with fallback "P" gives "A-50,P-40".
    for (size_t i = 0; i + 1 < r->elements; i += 2) {
        const redisReply* name = r->element[i];
        const redisReply* score = r->element[i + 1];
        if (i) out += ',';
        const std::string n = name->type == REDIS_REPLY_STRING ? std::string(name->str, name->len) : std::string();
        out += n.empty() ? fallback : n;
        out += '-';
        // Scores are whole numbers below 2^31: exact in Redis's double, written without a point.
        const std::string s = score->type == REDIS_REPLY_STRING ? std::string(score->str, score->len) : "0";
        out += std::to_string(engine::text::ParseInt64(s).value_or(0));
    }
    return out;
}

}  // namespace

std::string RedisRanks::Lines(int32_t board, int64_t first, int count, const std::string& fallback) {
    // Redis counts negative ranks from the end, so these cases must not reach it: first 0 with
    // count 0 would ask for 0 to -1, the whole board. The last rank is inclusive: first 10 and
    // count 5 ask for 10 to 14.
    if (first < 0 || count <= 0) return "";
    Reply r = Get()->Eval(kLinesScript,
                          {"2", BoardKey(board), kNames, std::to_string(first), std::to_string(first + count - 1)});
    return LinesFrom(r.r, fallback);
}

bool RedisRanks::Answer(int32_t board, int64_t player, int topCount, int aroundCount, int above,
                        const std::string& fallback, Board& out) {
    // One script, so the rank and both lists show the same state of the board. With `above` 2 and
    // `aroundCount` 5, rank 7 gives first 5 and ranks 5 to 9, while rank 1 is held at first 0 and
    // gives ranks 0 to 4.
    Reply r = Get()->Eval(kAnswerScript, {"4", BoardKey(board), MembersKey(board), kNames, kBuilt,
                                          std::to_string(player), std::to_string(topCount),
                                          std::to_string(aroundCount), std::to_string(above)});
    const redisReply* a = r.r;
    // Has to come before the shape test: the script's {0} for a missing mark has one element, not
    // five, and would throw there.
    if (a->type != REDIS_REPLY_ARRAY || a->elements == 0 || a->element[0]->type != REDIS_REPLY_INTEGER ||
        a->element[0]->integer == 0)
        return false;
    if (a->elements != 5 || a->element[1]->type != REDIS_REPLY_INTEGER || a->element[2]->type != REDIS_REPLY_INTEGER)
        throw std::runtime_error("Redis: a board answer of another shape");
    out.rank = a->element[1]->integer;
    out.first = a->element[2]->integer;
    // For a player without a score the script sends rank -1, first 0 and an empty list, so
    // `around` becomes empty while `top` is still filled.
    out.top = LinesFrom(a->element[3], fallback);
    out.around = LinesFrom(a->element[4], fallback);
    return true;
}

void RedisRanks::SetName(int64_t player, const std::string& name) {
    Get()->Run({"HSET", kNames, std::to_string(player), name});
}

void RedisRanks::SetNames(const std::vector<std::pair<int64_t, std::string>>& names) {
    auto c = Get();
    constexpr size_t kBatch = 1000;
    for (size_t at = 0; at < names.size(); at += kBatch) {
        const size_t end = std::min(names.size(), at + kBatch);
        // HSET overwrites, so when a player occurs twice the later name stays.
        for (size_t i = at; i < end; ++i) c->Append({"HSET", kNames, std::to_string(names[i].first), names[i].second});
        c->Collect(end - at);
    }
}

std::string RedisRanks::NameOf(int64_t player) {
    Reply r = Get()->Run({"HGET", kNames, std::to_string(player)});
    // A missing field comes back as nil, so a player without a name and one with an empty name
    // look the same.
    return r.r->type == REDIS_REPLY_STRING ? std::string(r.r->str, r.r->len) : std::string();
}

bool RedisRanks::Built() {
    Reply r = Get()->Run({"EXISTS", kBuilt});
    return r.r->type == REDIS_REPLY_INTEGER && r.r->integer > 0;
}

// Belongs after the rows and names are written: kAnswerScript trusts this mark, and set earlier it
// would let a half-filled board be shown as whole.
void RedisRanks::MarkBuilt() { Get()->Run({"SET", kBuilt, "1"}); }

// `keysAndArgs` starts with the number of keys, as in Put. A reply that is not an integer gives 0,
// the same as a script's own 0.
int64_t RedisRanks::ScriptInt(const char* script, const std::vector<std::string>& keysAndArgs) {
    Reply r = Get()->Eval(script, keysAndArgs);
    return r.r->type == REDIS_REPLY_INTEGER ? r.r->integer : 0;
}

std::string RedisRanks::Command(const std::vector<std::string>& words) {
    Reply r = Get()->Run(words);
    // Status replies such as "OK" count as text. An integer reply gives "", so a command that
    // answers with a number tells nothing here beyond not having thrown.
    return r.r->type == REDIS_REPLY_STRING || r.r->type == REDIS_REPLY_STATUS ? std::string(r.r->str, r.r->len)
                                                                             : std::string();
}

}  // namespace server
