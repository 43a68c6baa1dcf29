/*
 * Turns text from three sources into a Config through one table that maps each key to a checked
 * setter and its help line. LoadConfig starts from the defaults in Config and applies the file,
 * the environment and the command line in that order, so the order of its steps is what gives a
 * later source precedence. All three go through ApplySetting, which looks the key up in the table
 * and leaves the field as it was when the value is refused. Problems are gathered as messages and
 * loading carries on. ConfigHelp prints from the same table, so a key added there is accepted in
 * all three places and listed in the help.
 */
#include "server/config.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "platform/text.h"

namespace server {
namespace {

using engine::text::ParseDouble;
using engine::text::ParseInt;

// One table entry. The setter returns false for a value it refuses and writes the field only after
// its checks pass. The help pointer is not copied, so it must outlive the table, as string
// literals do.
struct Key {
    std::function<bool(Config&, const std::string&)> set;
    const char* help;
};

// Refuses only the empty string, so a source can replace a text setting but not blank it. The form
// of the value is not checked here: a listen address without a port is accepted and fails later,
// in ParseListen.
Key Text(std::string Config::*field, const char* help) {
    return {[field](Config& c, const std::string& v) {
                if (v.empty()) return false;
                c.*field = v;
                return true;
            },
            help};
}

// The bounds are handed to ParseInt, which yields nothing for a value outside them. Other code
// relies on some of them: the HTTP server takes contexts[0], so threads must be at least 1.
Key Int(int Config::*field, int low, int high, const char* help) {
    return {[field, low, high](Config& c, const std::string& v) {
                auto n = ParseInt(v, low, high);
                if (!n) return false;
                c.*field = *n;
                return true;
            },
            help};
}

// Accepts fractions from 0 to 1e9, both ends included. Zero has to pass because it switches the
// limit off.
Key Rate(double Config::*field, const char* help) {
    return {[field](Config& c, const std::string& v) {
                auto n = ParseDouble(v);
                if (!n || *n < 0 || *n > 1e9) return false;
                c.*field = *n;
                return true;
            },
            help};
}

// Like Int but with fractions, both bounds included: relay_heartbeat takes 0.05 and refuses 0.04.
Key Seconds(double Config::*field, double low, double high, const char* help) {
    return {[field, low, high](Config& c, const std::string& v) {
                auto n = ParseDouble(v);
                if (!n || *n < low || *n > high) return false;
                c.*field = *n;
                return true;
            },
            help};
}

const std::map<std::string, Key>& Keys() {
    // Built on the first call and shared from then on, so the iterators ApplySetting gets from
    // separate calls belong to the same map. The map's sorting also sets the order of the help.
    static const std::map<std::string, Key> keys = {
        {"listen", Text(&Config::listen, "HOST:PORT to listen on (port 0: a free one)")},
        {"data", Text(&Config::data, "folder of the database file")},
        {"db", Text(&Config::db, "sqlite (the file in the data folder) or a postgresql:// URL")},
        {"db_pool", Int(&Config::db_pool, 1, 1024, "connections to PostgreSQL per process")},
        {"redis", Text(&Config::redis, "Redis for boards shared by several processes: unix:PATH or HOST:PORT")},
        {"threads", Int(&Config::threads, 1, 256, "I/O threads")},
        {"write_threads", Int(&Config::write_threads, 1, 1024, "threads waiting for commits of reports and scores")},
        {"log", Text(&Config::log, "request log file, \"-\" for standard output")},
        {"port_file", Text(&Config::port_file, "file that receives the bound port")},
        {"system_name", Text(&Config::system_name, "the game's folder below /System/")},
        {"web_root", Text(&Config::web_root, "folder of the built web game, served at / (default: none)")},
        {"trusted_proxy", Text(&Config::trusted_proxy, "address of the reverse proxy in front, whose X-Forwarded-For names the caller")},
        {"claim_period", Int(&Config::claim_period, 1, 86400 * 365, "seconds between granted prize claims")},
        {"friend_tries", Int(&Config::friend_tries, 1, 1000000, "friend-code tries per friend_period")},
        {"friend_period", Int(&Config::friend_period, 1, 86400 * 365, "seconds of the friend-try window")},
        {"resume_window", Int(&Config::resume_window, 0, 3600, "seconds after firstScript.php for a popularity answer")},
        {"rate_address", Rate(&Config::rate_address, "requests per second per address (0: no limit)")},
        {"rate_address_burst", Int(&Config::rate_address_burst, 1, 1000000, "burst per address")},
        {"rate_device", Rate(&Config::rate_device, "requests per second per device (0: no limit)")},
        {"rate_device_burst", Int(&Config::rate_device_burst, 1, 1000000, "burst per device")},
        {"read_timeout", Int(&Config::read_timeout, 1, 3600, "seconds to receive one request")},
        {"idle_timeout", Int(&Config::idle_timeout, 1, 3600, "seconds a kept-alive connection may idle")},
        {"max_body", Int(&Config::max_body, 256, 1 << 24, "bytes of a request body")},
        {"max_connections", Int(&Config::max_connections, 1, 1000000, "open connections at once")},
        {"drain_timeout", Int(&Config::drain_timeout, 0, 3600, "seconds SIGTERM waits for requests in flight")},
        {"top_count", Int(&Config::top_count, 1, 100, "lines of the top list")},
        {"around_count", Int(&Config::around_count, 7, 100, "lines of the list around the player")},
        {"rematch_records", Int(&Config::rematch_records, 1, 20, "records in a rematch answer")},
        {"relay_heartbeat", Seconds(&Config::relay_heartbeat, 0.05, 3600, "seconds between the live relay's pings")},
        {"relay_timeout", Int(&Config::relay_timeout, 1, 3600, "seconds of silence that end a live link")},
        {"relay_hello_timeout", Int(&Config::relay_hello_timeout, 1, 3600, "seconds a live link has for its hello")},
        {"relay_max_frame", Int(&Config::relay_max_frame, 64, 1 << 20, "bytes of one live frame")},
        {"relay_rate", Rate(&Config::relay_rate, "live frames per second per link (0: no limit)")},
        {"relay_burst", Int(&Config::relay_burst, 1, 1000000, "live frames one link may send at once")},
        {"relay_max_links", Int(&Config::relay_max_links, 0, 10000000, "open live links at once")},
        {"relay_queue", Int(&Config::relay_queue, 1, 1000000, "frames kept for a slow live link")},
    };
    return keys;
}

// Brings a key to the table's spelling: "Claim-Period" becomes "claim_period". Only ASCII capitals
// are lowered.
std::string Normal(std::string key) {
    for (char& c : key) {
        if (c == '-') c = '_';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// "key = value" lines; "#" starts a comment line.
void ReadFile(Config& config, const std::string& path, std::vector<std::string>& errors) {
    std::ifstream in(path);
    if (!in) {
        errors.push_back(fmt::format("cannot read configuration file {}", path));
        return;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so messages carry the line number an
        // editor shows.
        ++number;
        // A view rather than a copy, so it must be used up before the next getline overwrites the
        // line.
        std::string_view t = engine::text::Trim(line);
        if (t.empty() || t.front() == '#') continue;
        // The first "=" splits the line, so a value may contain more of them, as a database URL
        // can. A "#" after the value is part of the value.
        const size_t eq = t.find('=');
        if (eq == std::string_view::npos) {
            errors.push_back(fmt::format("{}:{}: expected key = value", path, number));
            continue;
        }
        std::string error;
        if (!ApplySetting(config, std::string(engine::text::Trim(t.substr(0, eq))),
                          std::string(engine::text::Trim(t.substr(eq + 1))), error))
            errors.push_back(fmt::format("{}:{}: {}", path, number, error));
    }
}

}  // namespace

bool ApplySetting(Config& config, const std::string& key, const std::string& value, std::string& error) {
    auto it = Keys().find(Normal(key));
    if (it == Keys().end()) {
        // Quotes the key as the user wrote it, while the bad-value message below uses the table's
        // spelling.
        error = fmt::format("unknown setting '{}'", key);
        return false;
    }
    if (!it->second.set(config, value)) {
        error = fmt::format("bad value for {}", it->first);
        return false;
    }
    return true;
}

// Returns a usable Config even when settings failed, so the caller has to look at errors, which is
// appended to and not cleared. A refused value leaves the earlier source's: with claim_period = 60
// in the file and 0 in the environment, 60 stays and one error is added.
Config LoadConfig(const std::vector<std::string>& args, std::vector<std::string>& errors) {
    Config config;
    // The file first: named by --config or QV_SERVER_CONFIG.
    std::string file;
    if (const char* env = std::getenv("QV_SERVER_CONFIG"); env && *env) file = env;
    // Runs ahead of the full argument pass because the file must be applied before the
    // environment. The last --config wins, and also beats QV_SERVER_CONFIG. Writing i + 1 < size
    // keeps an empty list from underflowing.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--config") file = args[i + 1];
    if (!file.empty()) ReadFile(config, file, errors);
    // Then the environment.
    for (const auto& [key, _] : Keys()) {
        std::string name = "QV_SERVER_";
        for (char c : key) name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        // A variable that is set but empty counts as not set, so it causes no error.
        if (const char* env = std::getenv(name.c_str()); env && *env) {
            std::string error;
            if (!ApplySetting(config, key, env, error)) errors.push_back(fmt::format("{}: {}", name, error));
        }
    }
    // Then the command line: --key value or --key=value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // rfind from position 0 can only match at the start, which makes this a prefix test.
        if (a.rfind("--", 0) != 0) {
            errors.push_back(fmt::format("unexpected argument '{}'", a));
            continue;
        }
        std::string key = a.substr(2), value;
        if (const size_t eq = key.find('='); eq != std::string::npos) {
            value = key.substr(eq + 1);
            key = key.substr(0, eq);
        } else if (i + 1 < args.size()) {
            // Advancing i consumes the value, which would otherwise be reported as an unexpected
            // argument on the next round.
            value = args[++i];
        } else {
            errors.push_back(fmt::format("{} needs a value", a));
            continue;
        }
        // "config" is not in the table, so passing it on would report an unknown setting.
        if (key == "config") continue;
        std::string error;
        if (!ApplySetting(config, key, value, error)) errors.push_back(error);
    }
    return config;
}

std::string ConfigHelp() {
    std::string out;
    for (const auto& [key, k] : Keys()) {
        std::string flag = key;
        for (char& c : flag)
            if (c == '_') c = '-';
        // Names are padded to 20 characters to line the help texts up; the longest key,
        // relay_hello_timeout, has 19.
        out += fmt::format("  --{:<20} {}\n", flag, k.help);
    }
    return out;
}

}  // namespace server
