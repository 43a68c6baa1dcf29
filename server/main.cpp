// qv_server: serves the game's scripts, or runs one operator command on its data.
//   qv_server [--listen HOST:PORT] [--data DIR] [--threads N] [--config FILE] [--key value ...]
//   qv_server admin gift DEVICE SLOT AMOUNT     a gift for one device (paid at its next check)
//   qv_server admin gift-all SLOT AMOUNT        a gift for every device known now
//   qv_server admin ban DEVICE | unban DEVICE
//   qv_server admin show DEVICE                 the device's state and gifts
// Admin commands take the same --data / --config / environment as the server and may run while
// it serves: they write the same database, whose changes the server reads at each check.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/text.h"
#include "server/app.h"
#include "server/config.h"
#include "server/http_server.h"
#include "server/storage.h"

namespace {

using namespace server;

// Prints the usage text to stderr and returns 2, the exit status for a bad command line. Failures
// met while running return 1 instead, so a script can tell the two apart.
int Usage() {
    std::fprintf(stderr,
                 "usage: qv_server [options]\n"
                 "       qv_server admin gift DEVICE SLOT AMOUNT | gift-all SLOT AMOUNT | ban DEVICE |\n"
                 "                       unban DEVICE | show DEVICE   [options]\n"
                 "options (also QV_SERVER_<KEY> in the environment, or key = value in --config FILE):\n%s",
                 ConfigHelp().c_str());
    return 2;
}

// Prints each configuration error before it returns, so an operator can mend several in one go.
// `config` is assigned even when the result is false, and both callers then stop with Usage.
bool ReadConfig(const std::vector<std::string>& args, Config& config) {
    std::vector<std::string> errors;
    config = LoadConfig(args, errors);
    for (const auto& e : errors) std::fprintf(stderr, "qv_server: %s\n", e.c_str());
    return errors.empty();
}

// Takes its arguments by value because it eats the leading words and hands the rest to ReadConfig.
// Options must therefore follow the command: "gift D 3 100 --data x" leaves four words and two
// option arguments.
int Admin(std::vector<std::string> args) {
    std::vector<std::string> words;
    // rfind with position 0 is a prefix test. A single dash does not end the words, so an amount
    // of "-5" is still read as a word and then fails the range check.
    while (!args.empty() && args.front().rfind("--", 0) != 0) {
        words.push_back(args.front());
        args.erase(args.begin());
    }
    Config config;
    if (words.empty() || !ReadConfig(args, config)) return Usage();
    auto storage = OpenStorage(config.db, config.data, 2);
    const std::string& cmd = words[0];
    // Parses two neighbouring words starting at `at`, and writes the outputs only when both are in
    // range: slots from 0 to kPrizeSlots - 1, amounts from 1 to 1000000.
    auto slotAndAmount = [&](size_t at, int32_t& slot, int32_t& amount) {
        auto s = engine::text::ParseInt(words.size() > at ? words[at] : "", 0, kPrizeSlots - 1);
        auto a = engine::text::ParseInt(words.size() > at + 1 ? words[at + 1] : "", 1, 1000000);
        if (!s || !a) return false;
        slot = *s;
        amount = *a;
        return true;
    };
    int32_t slot = 0, amount = 0;
    // The word count must match exactly. A missing, extra or out-of-range argument makes the
    // condition false, and control falls through the other commands to Usage with nothing written.
    if (cmd == "gift" && words.size() == 4 && slotAndAmount(2, slot, amount)) {
        if (!storage->GrantGift(words[1], slot, amount, App::Now())) {
            std::fprintf(stderr, "qv_server: no device %s\n", words[1].c_str());
            return 1;
        }
        std::printf("gift of %d into slot %d for %s\n", amount, slot, words[1].c_str());
        return 0;
    }
    if (cmd == "gift-all" && words.size() == 3 && slotAndAmount(1, slot, amount)) {
        // An empty device addresses every device, which is also how the show command recognises
        // such a gift when it lists them.
        storage->GrantGift("", slot, amount, App::Now());
        std::printf("gift of %d into slot %d for every device\n", amount, slot);
        return 0;
    }
    if ((cmd == "ban" || cmd == "unban") && words.size() == 2) {
        if (!storage->SetBanned(words[1], cmd == "ban")) {
            std::fprintf(stderr, "qv_server: no device %s\n", words[1].c_str());
            return 1;
        }
        std::printf("%s %s\n", words[1].c_str(), cmd == "ban" ? "banned" : "unbanned");
        return 0;
    }
    if (cmd == "show" && words.size() == 2) {
        auto p = storage->FindPlayer(words[1]);
        if (!p) {
            std::fprintf(stderr, "qv_server: no device %s\n", words[1].c_str());
            return 1;
        }
        // The casts are needed because %lld expects long long, while a 64-bit integer type may be
        // plain long on some platforms.
        std::printf("device %s\nid %lld\ncode %s\nname %s\ncreated %lld\nbanned %s%s\n", p->device.c_str(),
                    static_cast<long long>(p->id), p->code.c_str(), p->name.c_str(),
                    static_cast<long long>(p->created), p->banned ? "yes" : "no",
                    p->unbanNotice ? " (unban notice pending)" : "");
        std::printf("friends who entered the code %d (device told %d)\nlast claim %lld\nwins %d losses %d level %d\n",
                    p->friendCount, p->friendCountSent, static_cast<long long>(p->lastClaim), p->wins, p->losses,
                    p->level);
        for (const Gift& g : storage->GiftsOf(words[1]))
            std::printf("gift %lld: %lld into slot %d%s, %s\n", static_cast<long long>(g.id),
                        static_cast<long long>(g.amount), g.slot, g.device.empty() ? " (everyone)" : "",
                        g.delivered ? "paid" : "waiting");
        return 0;
    }
    return Usage();
}

int Serve(const std::vector<std::string>& args) {
    Config config;
    if (!ReadConfig(args, config)) return Usage();
    // Writing to a connection the peer has closed raises SIGPIPE, whose default action ends the
    // process. Ignored, it becomes an ordinary write error on that one connection.
    std::signal(SIGPIPE, SIG_IGN);
    // The order of these locals matters: `http` is declared last and so destroyed first, while the
    // app and log it was given by reference still exist.
    RequestLog log(config.log);
    App app(config, OpenStorage(config.db, config.data, config.db_pool), log);
    if (!config.redis.empty()) app.Ranks().Share(config.redis, app.Store(), App::BoardName);
    HttpServer http(config, app, log);
    if (!config.port_file.empty()) {
        // Written under a temporary name and then renamed, so that a process waiting for the port
        // file does not find it empty or half written. The unnamed stream is closed at the end of
        // its statement, which puts the text in the file before the rename. The server must
        // already be constructed, since Port() gives the bound port.
        const std::string temp = config.port_file + ".tmp";
        std::ofstream(temp) << http.Port() << "\n";
        std::rename(temp.c_str(), config.port_file.c_str());
    }
    log.Note("start", fmt::format("listening on port {} with {} threads; rate limits, resume window and rematch "
                                  "state in {}",
                                  http.Port(), config.threads, app.State().Where()));
    http.Run();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // The comma operator drops Usage's 2 and returns 0, since asking for help is no error.
        // Help is recognised only as the first argument.
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) return Usage(), 0;
        if (!args.empty() && args[0] == "admin") return Admin({args.begin() + 1, args.end()});
        // Whatever is not help or admin goes to Serve whole. Exceptions from either path, such as
        // a database that is too new, end in the handler below with status 1.
        return Serve(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qv_server: %s\n", e.what());
        return 1;
    }
}
