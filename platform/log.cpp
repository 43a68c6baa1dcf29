/*
 * Prints log lines to standard error and keeps them in g_lines for reading back. Write is the one
 * path in; Error, Warning and Info only choose its level. TakeLines moves the mark g_taken and
 * erases nothing, so Lines and Contains still see lines already taken.
 */
#include "platform/log.h"

#include <cstdio>

namespace engine::Log {
namespace {
std::vector<LogLine> g_lines;
size_t g_taken = 0;  // lines before this index were already handed out by TakeLines
bool g_echo = true;
constexpr size_t kMaxKept = 20000;  // a long session must not grow the sink without bound
}  // namespace

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "error";
        case LogLevel::Warning: return "warning";
        default: return "info";
    }
}

void Write(LogLevel level, std::string_view text) {
    if (g_echo) std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), int(text.size()), text.data());
    if (g_lines.size() >= kMaxKept) {
        size_t drop = kMaxKept / 2;
        g_lines.erase(g_lines.begin(), g_lines.begin() + long(drop));
        // The mark moves back with the erased lines: 15000 becomes 5000. From 4000 it becomes 0,
        // and the 6000 dropped lines past it are no longer there for TakeLines to hand out.
        g_taken = g_taken > drop ? g_taken - drop : 0;
    }
    g_lines.push_back({level, std::string(text)});
}

void Error(std::string_view text) { Write(LogLevel::Error, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Info(std::string_view text) { Write(LogLevel::Info, text); }

const std::vector<LogLine>& Lines() { return g_lines; }

std::vector<LogLine> TakeLines() {
    std::vector<LogLine> out(g_lines.begin() + long(g_taken), g_lines.end());
    g_taken = g_lines.size();
    return out;
}

void Clear() {
    g_lines.clear();
    g_taken = 0;
}

bool Contains(std::string_view fragment) {
    for (const auto& l : g_lines)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

void SetEcho(bool toStderr) { g_echo = toStderr; }

}  // namespace engine::Log
