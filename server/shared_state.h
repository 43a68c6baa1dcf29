// What the server processes of one game must agree on besides the stored rows: the request
// budgets of addresses and devices, when a device last asked firstScript.php (the resume
// window of the popularity answer), and the record each player was last handed as an opponent
// (so that a rematch asked of any process skips the match just played).
//
// Where it lives follows the set-up:
//   - Redis configured: all of it in Redis, so every process sees one budget and one window
//     (a Lua token bucket per key on Redis's clock; keys expire once they would be back to
//     their default). While Redis is unreachable the budgets fall back to this process's own.
//   - PostgreSQL alone: the resume window and the records handed in the database; the budgets
//     per process (a database write for every request would cost more than the limit saves:
//     with N processes a device may keep up N times its rate, so keep a limit in the proxy).
//   - SQLite (one process): all of it in memory.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "server/config.h"

namespace server {

class Storage;

class SharedState {
public:
    virtual ~SharedState() = default;
    // Takes one request from the budget of `address` and then, when `device` is not empty,
    // from the device's; false (and nothing taken from the device) when either is spent.
    virtual bool Allow(const std::string& address, const std::string& device) = 0;
    virtual void NoteResume(const std::string& device) = 0;
    virtual bool ResumedRecently(const std::string& device) = 0;  // within resume_window
    virtual void NoteHanded(int64_t player, int64_t match) = 0;
    virtual int64_t Handed(int64_t player) = 0;  // 0: none known
    virtual const char* Where() const = 0;       // for the start line of the log
};

// The state for `config`: in Redis when config.redis is set, else partly in `storage` when it
// is PostgreSQL, else in memory. `storage` outlives the state. Throws when Redis does not answer.
std::unique_ptr<SharedState> OpenSharedState(const Config& config, Storage& storage);

}  // namespace server
