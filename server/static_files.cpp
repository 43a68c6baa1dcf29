/*
 * Turns one web request into an answer holding a file's bytes or an error status. Serve checks the
 * method, has SafeRelativePath reduce the escaped path to a relative one, and gets the file from
 * Load, which keeps each body with its compressed forms in a cache. Serve then weighs the codings
 * the browser accepts, sets the headers and settles between a full answer and a 304. The root is
 * fixed by the constructor and only read afterwards; the cache is touched only in Load, under the
 * mutex. The static helpers keep no changing state.
 */
#include "server/static_files.h"

#include <sys/stat.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

#include "platform/text.h"
#include "services/protocol.h"

namespace server {
namespace {

using engine::text::EndsWith;
using engine::text::StartsWith;

// 256 MiB still fits the 32-bit lengths Gzip hands to zlib, so a higher limit would need a look
// there first.
constexpr uint64_t kMaxFileBytes = 256u << 20;  // a bundle file larger than this is not served
// 31536000 seconds are 365 days; "immutable" spares the check even on a reload, so this suits only
// addresses that change with their content.
constexpr const char* kForever = "public, max-age=31536000, immutable";
// "no-cache" lets the browser store the file but makes it ask before each reuse, which is what the
// ETag and the 304 answer.
constexpr const char* kRevalidate = "no-cache";

// Only ASCII letters change, whatever the locale, so the bytes of UTF-8 names pass through
// untouched.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view BaseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The folder part goes first, so a dot in a folder name is not taken for an extension:
// "a.b/readme" gives "". The dot is kept and the last one counts: "x.tar.gz" gives ".gz".
std::string_view Extension(std::string_view name) {
    name = BaseName(name);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// The resolved form of a path (symbolic links followed), or "" when it does not exist.
std::string Resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// A regular file inside the root (after every link is followed): its size and time.
bool RegularInside(const std::string& root, const std::string& path, std::string& resolved, struct stat& st) {
    resolved = Resolved(path);
    // The root must end in "/" for this prefix test to hold: with "/srv/web/" the neighbour
    // "/srv/webold/a" fails, while without the slash it would pass.
    if (resolved.empty() || !StartsWith(resolved, root)) return false;
    return ::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxFileBytes;
}

std::shared_ptr<const std::string> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream text;
    // An empty file sets the fail bit on the output stream, not on the input, so it comes back as
    // an empty string and not as null.
    text << in.rdbuf();
    if (in.bad()) return nullptr;
    return std::make_shared<const std::string>(text.str());
}

// A strong validator from the content itself, so that a rebuilt but identical file keeps it.
std::string ContentTag(const std::string& body, std::string_view coding) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : body) h = (h ^ c) * 1099511628211ull;
    // The body's size in hex and the coding follow the hash, so each form of one file has its own
    // tag: 16 gzip bytes end in "-10-gz", a plain body of that size in "-10".
    return fmt::format("\"{:016x}-{:x}{}{}\"", h, body.size(), coding.empty() ? "" : "-", coding);
}

std::shared_ptr<const std::string> Gzip(const std::string& body) {
    z_stream z{};
    // 15 is the largest window, and the added 16 asks zlib for a gzip header and trailer in place
    // of its own format.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return nullptr;
    // Room for the worst case lets a single deflate call with Z_FINISH complete the stream; any
    // result other than Z_STREAM_END is therefore a failure.
    std::string out(deflateBound(&z, uLong(body.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    // The count is read before deflateEnd releases the stream, and later trims the oversized
    // buffer to the real length.
    const size_t written = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return nullptr;
    out.resize(written);
    return std::make_shared<const std::string>(std::move(out));
}

// Eight digits are the least that count as a content hash: "3f2a9c1d" passes, "3f2a9c1" does not.
bool HexRun(std::string_view s) {
    if (s.size() < 8) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

Answer Status(int status, std::string body) {
    Answer a;
    a.status = status;
    a.body = std::move(body);
    return a;
}

}  // namespace

StaticFiles::StaticFiles(const std::string& root) {
    struct stat st {};
    root_ = Resolved(root);
    if (root_.empty() || ::stat(root_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw std::runtime_error(fmt::format("web_root {} is not a folder", root));
    // A root of "/" already ends in the slash; any other resolved path gets one here, for the
    // prefix test in RegularInside and for joining relative names in Load.
    if (root_.back() != '/') root_ += '/';
}

bool StaticFiles::Serves(std::string_view path) {
    if (StartsWith(path, "/System/") || path == "/System" || path == "/health" || path == "/consent") return false;
    // Only the exact name, its subpaths and its query form belong to the relay, so a file such as
    // "/relay.js" is still served.
    return !(path == "/relay" || StartsWith(path, "/relay/") || StartsWith(path, "/relay?"));
}

std::optional<std::string> StaticFiles::SafeRelativePath(std::string_view escapedPath) {
    if (escapedPath.empty() || escapedPath.front() != '/') return std::nullopt;
    // A "+" in a path is itself, not a blank as in a form.
    std::string plusKept;
    for (char c : escapedPath) plusKept += c == '+' ? std::string("%2B") : std::string(1, c);
    // Decoding comes before every check below, so an escaped "%2e%2e" is refused just like "..",
    // and an escaped slash splits segments like a plain one.
    auto decoded = protocol::UnescapeURL(plusKept);
    if (!decoded) return std::nullopt;
    for (char c : *decoded)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') return std::nullopt;
    const auto segments = engine::text::Split(std::string_view(*decoded).substr(1), '/');
    std::string relative;
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string& s = segments[i];
        const bool last = i + 1 == segments.size();
        if (s.empty() && !last) return std::nullopt;  // "//": an absolute path after the first
        if (!s.empty() && s.front() == '.') return std::nullopt;  // ".", ".." and dot-files
        relative += s;
        if (!last) relative += '/';
    }
    // A lone "/" gives "", and a folder path keeps its trailing "/"; Serve completes both with
    // "index.html".
    return relative;
}

std::string_view StaticFiles::MimeType(std::string_view name) {
    static const std::map<std::string, std::string_view, std::less<>> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".json", "application/json"},
        {".map", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".css", "text/css; charset=utf-8"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".wav", "audio/wav"},
        {".ogg", "audio/ogg"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
    };
    auto it = types.find(Lower(Extension(name)));
    // An unknown extension gets the generic binary type, and with the "nosniff" header from Serve
    // the browser does not guess another.
    return it == types.end() ? std::string_view("application/octet-stream") : it->second;
}

// Load asks this before it looks for compressed forms, so a kind left out here also has any .br or
// .gz file beside it ignored.
bool StaticFiles::Compressible(std::string_view name) {
    static const char* const kinds[] = {".html", ".js",  ".mjs", ".wasm", ".data", ".json", ".map",
                                        ".webmanifest", ".svg", ".css", ".ico", ".txt", ".wav", ".ttf"};
    const std::string ext = Lower(Extension(name));
    for (const char* k : kinds)
        if (ext == k) return true;
    return false;  // pictures, sounds and fonts that are compressed already, and the unknown
}

std::string StaticFiles::CacheControl(std::string_view name, std::string_view query) {
    const std::string base = Lower(BaseName(name));
    // This test comes before the version and hash tests, so "index.html" with "v=3" is still
    // revalidated; kept for a year, the page would go on naming old files.
    if (base == "sw.js" || EndsWith(base, ".html") || EndsWith(base, ".webmanifest") || base.empty())
        return kRevalidate;
    for (const auto& field : engine::text::Split(query, '&'))
        if (StartsWith(field, "v=") && field.size() > 2) return kForever;
    // "qv.3f2a9c1d.wasm": a piece of at least eight hex digits names the content.
    const auto pieces = engine::text::Split(base, '.');
    // The first and last pieces are skipped, as they are the name and the extension:
    // "qv.3f2a9c1d.wasm" tests only the middle one, and "deadbeef.js" tests none.
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
        if (HexRun(pieces[i])) return kForever;
    return kRevalidate;
}

double StaticFiles::Quality(std::string_view acceptEncoding, std::string_view coding) {
    std::optional<double> exact, any;
    for (const auto& element : engine::text::Split(acceptEncoding, ',')) {
        const auto parts = engine::text::Split(element, ';');
        const std::string token = Lower(engine::text::Trim(parts[0]));
        if (token.empty()) continue;
        double q = 1;
        bool valid = true;
        for (size_t i = 1; i < parts.size(); ++i) {
            const std::string param = Lower(engine::text::Trim(parts[i]));
            if (!StartsWith(param, "q=")) continue;
            auto v = engine::text::ParseDouble(std::string_view(param).substr(2));
            if (!v || *v < 0 || *v > 1) valid = false;
            else q = *v;
        }
        if (!valid) continue;  // a broken weight drops that element alone
        if (token == Lower(coding)) exact = q;
        else if (token == "*") any = q;
    }
    // A named coding beats the star even at weight 0, so "br;q=0, *" refuses br while accepting
    // gzip.
    return exact ? *exact : any ? *any : 0.0;
}

bool StaticFiles::Matches(std::string_view ifNoneMatch, std::string_view etag) {
    if (engine::text::Trim(ifNoneMatch) == "*") return true;
    auto strip = [](std::string_view t) {
        t = engine::text::Trim(t);
        // Weak and strong tags compare alike, as If-None-Match asks, so a tag that came back with
        // "W/" in front still matches.
        if (StartsWith(t, "W/")) t.remove_prefix(2);
        return t;
    };
    for (const auto& candidate : engine::text::Split(ifNoneMatch, ','))
        if (!strip(candidate).empty() && strip(candidate) == strip(etag)) return true;
    return false;
}

// Finds a file's entry, reading and compressing it only when the cache has none with the same time
// and size. Null means no such file or a failed read, and neither is cached. An entry is not
// altered once stored; a changed file gets a new one, and answers under way keep the old through
// their shared pointers.
std::shared_ptr<const StaticFiles::Entry> StaticFiles::Load(const std::string& relative, std::string& fullPath) {
    struct stat st {};
    std::string resolved;
    if (!RegularInside(root_, root_ + relative, resolved, st)) return nullptr;
    fullPath = resolved;
    // Held through reading and compressing, so simultaneous first requests do that work once;
    // requests for other files wait meanwhile.
    std::lock_guard lock(mutex_);
    auto it = cache_.find(relative);
    if (it != cache_.end() && it->second->mtime == int64_t(st.st_mtime) && it->second->size == uint64_t(st.st_size))
        return it->second;
    auto entry = std::make_shared<Entry>();
    entry->mtime = st.st_mtime;
    entry->size = uint64_t(st.st_size);
    entry->body = ReadFile(resolved);
    if (!entry->body) return nullptr;
    entry->etag = ContentTag(*entry->body, "");
    if (Compressible(relative)) {
        std::string sibling;
        struct stat sst {};
        // The sibling passes the same test as the file itself, so a link leading out of the root
        // is ignored here too.
        if (RegularInside(root_, root_ + relative + ".br", sibling, sst)) entry->brotli = ReadFile(sibling);
        if (RegularInside(root_, root_ + relative + ".gz", sibling, sst)) entry->gzip = ReadFile(sibling);
        if (!entry->gzip) {
            auto made = Gzip(*entry->body);
            // A gzip form that saves nothing is dropped; an empty file, for one, would grow by the
            // header and trailer.
            if (made && made->size() < entry->body->size()) entry->gzip = std::move(made);
        }
        if (entry->brotli) entry->brotliEtag = ContentTag(*entry->brotli, "br");
        if (entry->gzip) entry->gzipEtag = ContentTag(*entry->gzip, "gz");
    }
    cache_[relative] = entry;
    return entry;
}

Answer StaticFiles::Serve(const StaticRequest& request) {
    try {
        if (request.method != "GET" && request.method != "HEAD") {
            Answer a = Status(405, "-1");
            // HTTP requires a 405 to list the methods that are allowed.
            a.headers.emplace_back("Allow", "GET, HEAD");
            return a;
        }
        auto relative = SafeRelativePath(request.path);
        if (!relative) return Status(404, "-1");
        if (relative->empty() || relative->back() == '/') *relative += "index.html";
        std::string full;
        auto entry = Load(*relative, full);
        if (!entry) return Status(404, "-1");

        Answer a;
        a.contentType = std::string(MimeType(*relative));
        std::shared_ptr<const std::string> body = entry->body;
        std::string etag = entry->etag;
        const double br = entry->brotli ? Quality(request.acceptEncoding, "br") : 0;
        const double gz = entry->gzip ? Quality(request.acceptEncoding, "gzip") : 0;
        // Brotli wins a tie: "gzip, br" weighs both at 1 and sends br, while "gzip, br;q=0.5"
        // sends gzip. With neither accepted the plain body stays.
        if (br > 0 && br >= gz) {
            body = entry->brotli;
            etag = entry->brotliEtag;
            a.headers.emplace_back("Content-Encoding", "br");
        } else if (gz > 0) {
            body = entry->gzip;
            etag = entry->gzipEtag;
            a.headers.emplace_back("Content-Encoding", "gzip");
        }
        a.headers.emplace_back("ETag", etag);
        a.headers.emplace_back("Cache-Control", CacheControl(*relative, request.query));
        // Sent even with the plain body, since a shared cache must not hand one browser's form to
        // another that accepts different codings.
        if (entry->brotli || entry->gzip) a.headers.emplace_back("Vary", "Accept-Encoding");
        a.headers.emplace_back("X-Content-Type-Options", "nosniff");
        // Compared with the tag of the form just chosen, so a browser holding the gzip form gets
        // no 304 when brotli would be sent now.
        if (!request.ifNoneMatch.empty() && Matches(request.ifNoneMatch, etag)) {
            a.status = 304;  // the validators and caching fields again, no body
            std::erase_if(a.headers, [](const auto& h) { return h.first == "Content-Encoding"; });
            a.contentType.clear();
            a.headOnly = true;
            return a;
        }
        // The answer shares the cached bytes without copying them, and keeps them alive if Load
        // replaces the entry meanwhile.
        a.shared = std::move(body);
        a.headOnly = request.method == "HEAD";
        return a;
    } catch (const std::exception&) {
        return Status(500, "-1");
    }
}

}  // namespace server
