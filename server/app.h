// The game server's scripts behind the HTTP front: one request in, one ":"-separated text
// answer out. Routing, request decoding, size and rate limits and the request log live here;
// each script's own rules live in a handlers_<area>.cpp file.
#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/config.h"
#include "server/match_pool.h"
#include "server/rank_index.h"
#include "server/request_log.h"
#include "server/shared_state.h"
#include "server/storage.h"

namespace server {

struct Request {
    std::string_view method;  // "GET" or "POST"
    std::string_view path;    // without the query
    std::string_view query;   // after "?", still escaped
    std::string_view body;
    std::string_view contentType;
    std::string address;      // the caller's address
};

struct Answer {
    Answer() = default;
    Answer(int code, std::string text, int retry = 0) : status(code), body(std::move(text)), retryAfter(retry) {}
    int status = 200;
    std::string body;
    int retryAfter = 0;  // seconds, for a refusal by the rate limits
    // The web game's files (server/static_files.h); the scripts leave these empty.
    std::string contentType;                                   // empty: plain text
    std::vector<std::pair<std::string, std::string>> headers;  // further fields, in order
    std::shared_ptr<const std::string> shared;                 // a kept file's body, sent in place of `body`
    bool headOnly = false;                                     // HEAD or 304: the fields without the body
};

// Decoded request fields; a name given twice makes the request malformed.
using Fields = std::map<std::string, std::string, std::less<>>;

// Why a request is refused; the answer is always a bare "-1" with the status, never the text.
struct Refusal {
    int status;
    const char* why;  // for the log only
};

class App {
public:
    App(Config config, std::unique_ptr<Storage> storage, RequestLog& log);

    Answer Handle(const Request& request);  // never throws
    static bool MostlyWrites(std::string_view path);  // reports, scores, secrets
    Storage& Store() { return *storage_; }
    const Config& Settings() const { return config_; }
    RankIndex& Ranks() { return ranks_; }

    // Exposed for the handler files.
    static int64_t Now();  // seconds since 1970 by the server's clock
    SharedState& State() { return *state_; }
    static std::string BoardName(const std::string& name);  // escaped, "-" escaped too
    // The player id of a device, from memory (ids never change); 0 for a device never seen.
    int64_t IdOf(const std::string& device) const;
    NewPlayer EnsurePlayer(const std::string& device, int64_t now);  // the storage's, remembered
    // A recorded match as the retrieve answer writes it; records never change, so kept.
    std::string RecordAnswer(int64_t match);

    // The scripts.
    Answer CheckUnlocks(const Fields& f);
    Answer FirstScript(std::string_view query);
    Answer CrewAdvance(const Fields& f);
    Answer GameReport(const Fields& f);
    Answer GameRetrieve(const Fields& f);
    Answer Names(const Fields& f);
    Answer Claiming(const Fields& f);
    Answer Friends(const Fields& f);
    Answer PostScore(const Fields& f);
    Answer Boards(const Fields& f);
    Answer ConsentLookup();  // the consent lookup's stand-in (handlers_consent.cpp)

private:
    Answer Route(const Request& request, std::string& script, std::string& device);

    Config config_;
    std::unique_ptr<Storage> storage_;
    RequestLog& log_;
    RankIndex ranks_;
    MatchPool matches_;
    std::unique_ptr<SharedState> state_;  // budgets, resume window, records handed
    mutable std::shared_mutex idsMutex_;
    std::unordered_map<std::string, int64_t> ids_;
    std::mutex textsMutex_;
    std::unordered_map<int64_t, std::string> texts_;
};

// ---- helpers shared by the handler files ----
Answer Text(std::string body);                // 200 with the body
Answer Refuse(int status);                    // the status with "-1"
bool ValidDevice(std::string_view device);    // 1 to 64 of letters, digits, ".", "_", "-"
// A field that must be there and within `maxBytes`; throws Refusal otherwise.
const std::string& Need(const Fields& f, std::string_view name, size_t maxBytes = 128);
int32_t NeedInt(const Fields& f, std::string_view name, int32_t low, int32_t high);
std::string NeedDevice(const Fields& f, std::string_view name);

}  // namespace server
