/*
 * Replaces files by writing a sibling temporary file, flushing it and renaming it over the target,
 * so readers of the path meet either the old content or the new. The order matters: data reaches
 * the disk before the rename, the directory is flushed after it, and the change observer hears of
 * the path last. Failures come back as a false or empty result, with a reason where the caller
 * passed an error string.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace engine::files {
namespace fs = std::filesystem;

namespace {
std::function<void(const std::string&)>& Observer() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

void Changed(const std::string& path) {
    // Calling an empty std::function throws, so the test is needed when no observer is set.
    if (Observer()) Observer()(path);
}

void Say(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Makes a finished rename durable as well; best effort, as some file systems cannot.
void SyncDirectory(const std::string& dir) {
#if !defined(_WIN32)
    // A bare file name such as "a.txt" has an empty parent path, which stands for the current
    // directory.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
#else
    (void)dir;
#endif
}

// Writes the temporary file completely and flushes it to the disk; every step is checked.
bool WriteTempFile(const std::string& tmp, std::string_view content, std::string* error) {
#if !defined(_WIN32)
    // Truncation clears what a stopped write left behind. A newly made file is open to its owner
    // alone, and the rename carries that mode to the target.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        Say(error, fmt::format("cannot create '{}': {}", tmp, std::strerror(errno)));
        return false;
    }
    // write may take just part of the data: if 4096 of 10000 bytes go through, the next turn sends
    // the other 5904 from there.
    for (size_t done = 0; done < content.size();) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, or the loop could spin without progress.
        if (n <= 0) {
            Say(error, fmt::format("cannot write '{}': {}", tmp, n < 0 ? std::strerror(errno) : "nothing written"));
            ::close(fd);
            return false;
        }
        done += size_t(n);
    }
    if (::fsync(fd) != 0) {
        // The message is built before close, which may change errno.
        Say(error, fmt::format("cannot flush '{}': {}", tmp, std::strerror(errno)));
        ::close(fd);
        return false;
    }
    // Some file systems report a failed write only here.
    if (::close(fd) != 0) {
        Say(error, fmt::format("cannot close '{}': {}", tmp, std::strerror(errno)));
        return false;
    }
    return true;
#else
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), std::streamsize(content.size()));
    out.flush();
    out.close();
    // Stream errors stick, so this one test covers the open, write, flush and close.
    if (!out) Say(error, fmt::format("cannot write '{}'", tmp));
    return bool(out);
#endif
}
}  // namespace

bool WriteFileSafely(const std::string& path, std::string_view content, std::string* error, bool stopBeforeRename) {
    // Being in the same folder keeps the rename within one file system. The name is fixed, so two
    // writes to one path must not overlap.
    const std::string tmp = path + ".tmp";
    std::error_code ec;
    if (!WriteTempFile(tmp, content, error)) {
        fs::remove(tmp, ec);
        return false;
    }
    if (stopBeforeRename) {  // the "crash": the temporary file stays behind
        Say(error, fmt::format("stopped before renaming '{}'", tmp));
        return false;
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        // Built before the removal below, which overwrites ec.
        Say(error, fmt::format("cannot rename '{}' to '{}': {}", tmp, path, ec.message()));
        fs::remove(tmp, ec);
        return false;
    }
    SyncDirectory(fs::path(path).parent_path().string());
    Changed(path);
    return true;
}

// Leaves text alone on failure. An empty file is a success with empty text, as inserting nothing
// marks buffer as failed, not in.
bool ReadWholeFile(const std::string& path, std::string& text, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Say(error, "Could not open file '" + path + "'");
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        Say(error, "Could not read file '" + path + "'");
        return false;
    }
    text = buffer.str();
    return true;
}

std::string MoveAside(const std::string& path, const std::string& suffix) {
    std::error_code ec;
    std::string target = path + suffix;
    // With the suffix ".bad", "a.txt" tries "a.txt.bad", then "a.txt.bad.1", "a.txt.bad.2" and so
    // on.
    for (int n = 1; fs::exists(target, ec) && n < 1000; ++n) target = fmt::format("{}{}.{}", path, suffix, n);
    fs::rename(path, target, ec);
    if (ec) return "";
    SyncDirectory(fs::path(path).parent_path().string());
    Changed(target);
    return target;
}

void SetChangeObserver(std::function<void(const std::string& path)> observer) { Observer() = std::move(observer); }

}  // namespace engine::files
