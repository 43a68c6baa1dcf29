// The save file. An input starting with "=" is a table of "key=value" lines standing for
// values of a file that verified (the verification number covers little of each value, so a
// player's edit keeps it valid); any other input is the raw file as the store opens it. Every
// key is then read through every typed read, and the store is saved and opened again.
#include <filesystem>
#include <fstream>
#include <vector>

#include "career/saver.h"
#include "fuzz/fuzz_support.h"
#include "platform/device.h"
#include "platform/text.h"

namespace {
void ReadEveryKey() {
    std::vector<std::string> keys;
    for (auto& [k, v] : Saver::myData) keys.push_back(k);
    for (auto& k : keys) {
        (void)Saver::Get(k);
        (void)Saver::GetInt(k);
        (void)Saver::GetFloat(k);
        (void)Saver::GetBoolean(k);
        (void)Saver::GetDate(k);
        (void)Saver::GetIntIn(k, 0, 5);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("save_file");
    const std::string text = fuzz::Text(data, size);
    const std::filesystem::path dir = engine::Device::PrivateFilesDir();
    std::error_code ec;
    std::filesystem::remove(dir / "faults.def", ec);
    std::filesystem::remove(dir / "2faults.def", ec);
    std::filesystem::remove(dir / "faults.def.rejected", ec);
    std::filesystem::remove(dir / "2faults.def.rejected", ec);
    Saver::ResetForTests();
    if (!text.empty() && text[0] == '=') {
        Saver::VerifySaver();  // an empty store, opened
        for (auto& line : engine::text::Split(std::string_view(text).substr(1), '\n')) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && eq > 0) Saver::myData[line.substr(0, eq)] = line.substr(eq + 1);
        }
    } else {
        std::ofstream(dir / "faults.def", std::ios::binary) << text;
        Saver::Open();
    }
    ReadEveryKey();
    Saver::Save();
    Saver::Save(true);
    Saver::ResetForTests();
    Saver::Open();
    ReadEveryKey();
    Saver::ResetForTests();
    fuzz::ForgetLog();
    return 0;
}
