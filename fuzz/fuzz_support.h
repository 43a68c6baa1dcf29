// What the fuzz targets share: the input as text, a quiet log that does not grow, and a
// private files folder of the target's own so the save store never touches a player's files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace headless { class Runner; }

namespace fuzz {
inline std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }
// Once per process: the log silenced and a fresh private files folder under the temporary
// folder, named after the target.
void Prepare(const char* target);
// Forgets the log lines an input left (the log keeps every line until it is taken).
void ForgetLog();
// The real game scene, started once for the whole process (it lives until the process ends);
// for targets that hand one server answer at a time to the running game.
headless::Runner& GameScene();
// Runs the frames that deliver what an input set off.
void RunFrames(int frames);
// Stops the process with a message when a rule every input must keep is broken.
[[noreturn]] void Broken(const std::string& what);
}  // namespace fuzz
