// The request log: one JSON object a line with the time, the script, the device, the answer's
// status, the duration and the caller's address. Never a query, a body, a secret or an answer.
#pragma once
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace server {

class RequestLog {
public:
    // "-" writes to standard output, "off" writes nothing, anything else is a file appended to.
    explicit RequestLog(const std::string& where);
    ~RequestLog();
    void Write(std::string_view script, std::string_view device, int status, int64_t micros,
               std::string_view address);
    void Note(std::string_view event, std::string_view detail);  // start, stop, faults
    // The end of a live relay link: its id, the device, why it ended, the frames it sent and
    // was sent, and how long it lived.
    void LinkEnd(std::string_view gcid, std::string_view device, std::string_view reason, int64_t framesIn,
                 int64_t framesOut, int64_t millis, std::string_view address);

private:
    void Line(const std::string& line);
    std::mutex mutex_;
    std::FILE* out_ = nullptr;
    bool own_ = false;
};

}  // namespace server
