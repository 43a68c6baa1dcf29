// The server's settings: defaults, then a configuration file, then the environment, then the
// command line, each later source overriding the earlier. Every key can be written in all
// three places: `claim_period = 3600` in the file, QV_SERVER_CLAIM_PERIOD=3600 in the
// environment, --claim-period 3600 on the command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct Config {
    std::string listen = "127.0.0.1:8080";  // HOST:PORT; port 0 picks a free one
    std::string data = "qv-server-data";    // folder of the database file
    std::string db = "sqlite";              // "sqlite" (the file in `data`) or postgresql://...
    int db_pool = 16;                       // connections to PostgreSQL per process
    std::string redis;                      // "" (boards in memory) or unix:PATH or HOST:PORT
    int threads = 2;                        // I/O threads of the HTTP front
    int write_threads = 32;                 // threads that wait for commits of mostly-writing scripts
    std::string log = "-";                  // request log: "-" standard output, else a file
    std::string port_file;                  // when set, the bound port is written there
    std::string system_name = "FootballQuorvane";  // the game folder below "/System/"
    std::string web_root;                   // folder of the web game served at "/" ("" : none)
    std::string trusted_proxy;              // address of a reverse proxy whose X-Forwarded-For names the caller

    int claim_period = 3600;         // seconds between two granted prize claims of a device
    int friend_tries = 20;           // friend-code tries a device may make per friend_period
    int friend_period = 3600;        // seconds
    int resume_window = 30;          // seconds after firstScript.php in which a check may omit the time
    double rate_address = 50;        // requests per second one address may keep up (0: off)
    int rate_address_burst = 200;    // requests one address may send at once
    double rate_device = 10;         // requests per second one device may keep up (0: off)
    int rate_device_burst = 60;
    int read_timeout = 10;           // seconds to receive one whole request
    int idle_timeout = 30;           // seconds a kept-alive connection may wait for the next
    int max_body = 16384;            // bytes of a request body
    int max_connections = 4096;      // open connections at once
    int drain_timeout = 10;          // seconds SIGTERM waits for requests in flight
    int top_count = 10;              // lines of the top list
    int around_count = 13;           // lines of the list around the player (6 above, 6 below)
    int rematch_records = 5;         // records of one opponent in a rematch answer

    // The live-match relay (server/relay.h), WebSocket upgrades of GET /relay.
    double relay_heartbeat = 1;      // seconds between the relay's pings to a link
    int relay_timeout = 5;           // seconds without a frame or pong after which a link is dead
    int relay_hello_timeout = 5;     // seconds a new link has for its hello
    int relay_max_frame = 4096;      // bytes of one frame
    double relay_rate = 40;          // frames per second one link may keep up
    int relay_burst = 80;            // frames one link may send at once
    int relay_max_links = 40000;     // open links at once; more are refused "full"
    int relay_queue = 256;           // frames kept for a link that reads slowly
};

// Reads settings. `args` are the command line arguments after the program name (and after a
// subcommand); unknown keys and malformed values are reported in `errors`.
Config LoadConfig(const std::vector<std::string>& args, std::vector<std::string>& errors);
// Applies one "key = value" setting (keys with "_" or "-"); false when the key or value is bad.
bool ApplySetting(Config& config, const std::string& key, const std::string& value, std::string& error);
std::string ConfigHelp();  // the list of keys for --help

}  // namespace server
