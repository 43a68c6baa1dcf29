/*
 * Writes log records as JSON, one object a line. Write, Note and LinkEnd each build an object
 * stamped by Now and pass its text to Line, the one place that writes to the stream, under a mutex
 * so that records of different threads do not mix. A null out_ means the log is off.
 */
#include "server/request_log.h"

#include <chrono>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace server {
namespace {
// UTC with milliseconds: 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z.
std::string Now() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", tm, ms % 1000);
}
}  // namespace

RequestLog::RequestLog(const std::string& where) {
    if (where == "off") return;
    if (where == "-") {
        out_ = stdout;
        return;
    }
    out_ = std::fopen(where.c_str(), "a");
    // A file that cannot be opened falls back to standard error; own_ then stays false, so the
    // destructor closes only a file opened here.
    own_ = out_ != nullptr;
    if (!out_) out_ = stderr;
}

RequestLog::~RequestLog() {
    if (own_) std::fclose(out_);
}

void RequestLog::Write(std::string_view script, std::string_view device, int status, int64_t micros,
                       std::string_view address) {
    if (!out_) return;
    nlohmann::json j;
    j["time"] = Now();
    j["script"] = script;
    j["device"] = device;
    j["status"] = status;
    j["duration_us"] = micros;
    j["address"] = address;
    // Invalid UTF-8 is replaced, where the default handler would throw.
    Line(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void RequestLog::Note(std::string_view event, std::string_view detail) {
    if (!out_) return;
    nlohmann::json j;
    j["time"] = Now();
    j["event"] = event;
    j["detail"] = detail;
    Line(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void RequestLog::LinkEnd(std::string_view gcid, std::string_view device, std::string_view reason, int64_t framesIn,
                         int64_t framesOut, int64_t millis, std::string_view address) {
    if (!out_) return;
    nlohmann::json j;
    j["time"] = Now();
    j["script"] = "relay";
    j["gcid"] = gcid;
    j["device"] = device;
    j["reason"] = reason;
    j["frames_in"] = framesIn;
    j["frames_out"] = framesOut;
    j["duration_ms"] = millis;
    j["address"] = address;
    Line(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void RequestLog::Line(const std::string& line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
    // Flushed line by line, so a crash of the process loses no record already written.
    std::fflush(out_);
}

}  // namespace server
