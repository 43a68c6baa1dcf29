// The built web game served at "/": GET and HEAD of the files below one folder, with their
// MIME types, compression (a precompressed NAME.br or NAME.gz beside the file when the
// browser accepts it, else gzip made here and kept), ETags with 304 answers and caching
// headers (the page, the service worker and the manifest always revalidated; content-hashed
// or versioned files kept for a year). Only safe paths reach the disk: no "..", no dot-files,
// no backslashes or NUL bytes, no symbolic link leading out of the folder; all else is 404.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "server/app.h"

namespace server {

struct StaticRequest {
    std::string_view method;          // GET or HEAD; any other method is refused with 405
    std::string_view path;            // still escaped, without the query
    std::string_view query;           // "v=..." marks a versioned file
    std::string_view acceptEncoding;  // the Accept-Encoding field
    std::string_view ifNoneMatch;     // the If-None-Match field
};

class StaticFiles {
public:
    explicit StaticFiles(const std::string& root);  // throws when `root` is not a folder

    // Whether a path belongs to the files rather than to the game's scripts or the relay.
    static bool Serves(std::string_view path);
    Answer Serve(const StaticRequest& request);  // never throws

    // Helpers, public for the tests.
    static std::optional<std::string> SafeRelativePath(std::string_view escapedPath);  // none: 404
    static std::string_view MimeType(std::string_view name);
    static bool Compressible(std::string_view name);
    static std::string CacheControl(std::string_view name, std::string_view query);
    static double Quality(std::string_view acceptEncoding, std::string_view coding);  // 0: not accepted
    static bool Matches(std::string_view ifNoneMatch, std::string_view etag);

private:
    // One file as read from the disk, with its compressed forms made or read once.
    struct Entry {
        int64_t mtime = 0;
        uint64_t size = 0;
        std::shared_ptr<const std::string> body;
        std::string etag;
        std::shared_ptr<const std::string> gzip;  // null when not worth it or not made yet
        std::string gzipEtag;
        std::shared_ptr<const std::string> brotli;  // only from a NAME.br beside the file
        std::string brotliEtag;
    };
    std::shared_ptr<const Entry> Load(const std::string& relative, std::string& fullPath);

    std::string root_;  // the folder, resolved, with a trailing "/"
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Entry>, std::less<>> cache_;
};

}  // namespace server
