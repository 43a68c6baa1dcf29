// The headless runtime's input script: one command or query per line, run against the game
// on the virtual clock. Queries print one line each. The command set is documented in the
// README ("Headless runtime") and kept stable: tests drive the whole game through it.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace headless {

struct Options {
    std::string assetsDir;                 // scenes, languages, pictures, sounds
    std::vector<std::string> pictureDirs;  // generated pictures (build folder)
    std::vector<std::string> soundDirs;    // generated sounds
    std::vector<std::string> scenes;       // scene files by index, relative to assetsDir
    std::string dataDir;                   // private files directory ("" keeps the default)
    bool echoLog = false;                  // also print the log to standard error
    int64_t frameLimit = 0;                // frames the whole run may take (0: no limit)
    bool live = false;                     // the live-match service on the relay (live_binding.h)
    // The virtual clock kept to the wall clock from the start, this many game seconds to one of
    // the wall clock (0: not paced; never with a frame limit).
    float pace = 0;
    // Front ends that draw (the desktop's screenshot mode): called after every frame run.
    std::function<void()> afterFrame;
    // Commands the runner does not know, tried before calling a line unknown: returns true
    // when it took the line, with `ok` false for a malformed one (the error printed to `out`).
    std::function<bool(const std::vector<std::string>& words, std::ostream& out, bool& ok)> extraCommand;
};

class Runner {
public:
    explicit Runner(Options options);
    ~Runner();
    // Runs one line; false on a malformed line (the error is printed to `out`).
    bool RunLine(const std::string& line, std::ostream& out);
    // Runs a whole script; stops at the first bad line or at "quit". Returns the exit status.
    int RunScript(std::istream& in, std::ostream& out);
    bool started() const { return started_; }

private:
    bool Start(int sceneIndex, std::ostream& out);
    void Frames(int n);
    void Pace(float factor);
    // Frames until `done` holds, at most `limit`; the frames run.
    int FramesUntil(const std::function<bool()>& done, int limit);
    Options options_;
    bool started_ = false;
    bool live_ = false;
    int64_t framesRun_ = 0;
    // Pacing: frame `pacedFrom_` ran at `pacedAt_`, and each later one 1/(60 * pace_) s after it.
    float pace_ = 0;
    int64_t pacedFrom_ = 0;
    std::chrono::steady_clock::time_point pacedAt_;
};

}  // namespace headless
