// The engine's log: three levels, to standard error and to an in-memory sink that tests
// and the headless runtime read back.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Error, Warning, Info };

struct LogLine {
    LogLevel level;
    std::string text;
};

namespace Log {
void Error(std::string_view text);    // something the game expected is missing or broken
void Warning(std::string_view text);  // odd but handled
void Info(std::string_view text);     // plain progress
void Write(LogLevel level, std::string_view text);

const std::vector<LogLine>& Lines();  // everything logged since the last Clear
std::vector<LogLine> TakeLines();     // the lines since the last Take, then forgets them
void Clear();
bool Contains(std::string_view fragment);  // any kept line holds this text
void SetEcho(bool toStderr);          // tests and benchmarks may silence standard error
const char* LevelName(LogLevel level);
}  // namespace Log

}  // namespace engine
