#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/device.h"
#include "platform/log.h"
#include "services/server_url.h"

namespace fuzz {

void Prepare(const char* target) {
    static bool done = false;
    if (done) return;
    done = true;
    engine::Log::SetEcho(false);
    const auto dir = std::filesystem::temp_directory_path() / (std::string("qv-fuzz-") + target + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    engine::Device::SetPrivateFilesDir(dir.string());
    // The game scene's unlock check and the store's claims reach no real server: a loopback
    // port where nothing listens refuses them at once.
    SetServerRoot("http://127.0.0.1:1");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(engine::Device::PrivateFilesDir(), ec);
    });
}

void ForgetLog() {
    engine::Log::TakeLines();
    engine::Log::Clear();
}

void Broken(const std::string& what) {
    std::fprintf(stderr, "fuzz: rule broken: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz
