// The web game's files served at "/" by qv_server: types, compression, validators and caching,
// and every way out of the folder refused, over real HTTP.
#include <gtest/gtest.h>
#include <zlib.h>

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "server/static_files.h"
#include "server_process.h"

namespace {

namespace fs = std::filesystem;
namespace beast = servertest::beast;
namespace http = servertest::http;
namespace net = servertest::net;
using tcp = servertest::tcp;

// The status stays 0 when the exchange fails, which no HTTP answer can have, so a failed
// connection never passes for a refusal in a status check.
struct Fetched {
    int status = 0;
    std::map<std::string, std::string> fields;  // lower-case names
    std::string body;
    // A missing header reads as an empty string, so the tables can expect "" for a header that
    // must be absent.
    std::string Field(const std::string& name) const {
        auto it = fields.find(name);
        return it == fields.end() ? std::string() : it->second;
    }
};

// One request with the target sent byte for byte, on a fresh connection.
Fetched Fetch(int port, const std::string& method, const std::string& target,
              const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    Fetched out;
    try {
        net::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.expires_after(std::chrono::seconds(10));
        stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
        // The request is put together as text because a client library might normalise or reject
        // targets such as "/%" or "/sub/..", and those bytes must reach the server unchanged.
        std::string raw = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        for (const auto& [k, v] : headers) raw += k + ": " + v + "\r\n";
        raw += "Content-Length: 0\r\n\r\n";
        net::write(stream, net::buffer(raw));
        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        // The limit is 64 MiB, above Beast's default for responses, so a large file does not end
        // the read with an error.
        parser.body_limit(1 << 26);
        // A HEAD answer carries the Content-Length of a body that is not sent. Without the skip
        // the parser would wait for those bytes.
        parser.skip(method == "HEAD");
        http::read(stream, buffer, parser);
        auto& res = parser.get();
        out.status = static_cast<int>(res.result_int());
        for (const auto& f : res) {
            std::string name(f.name_string());
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values. Lower-case keys let Field find a header however the server spells it.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out.fields[name] = std::string(f.value());
        }
        out.body = res.body();
    } catch (const std::exception&) {
    }
    return out;
}

std::string Gunzip(const std::string& in) {
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib accept only the gzip wrapper, so a bare
    // zlib or deflate stream is reported as broken.
    if (inflateInit2(&z, 15 + 16) != Z_OK) return "<not gzip>";
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = uInt(in.size());
    std::string out;
    int rc = Z_OK;
    // Each pass adds what inflate wrote, at most 16384 bytes. The loop ends at the end of the
    // stream or on an error. Truncated input also ends it, because inflate then makes no progress
    // and returns Z_BUF_ERROR.
    while (rc == Z_OK) {
        char chunk[16384];
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "<broken gzip>";
}

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Binary mode keeps the bytes exact, and the temporary stream closes at the end of the
    // statement, so the file is complete before the next line runs. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

// A bundle as the web build leaves it, a secret beside it and links in and out of it.
class StaticServer : public ::testing::Test {
protected:
    // The whole tree is laid out before the server starts, since a web root that does not exist
    // stops the start. The texts "SECRET" and "hidden" are markers that NoPathLeavesTheFolder
    // looks for in the answers.
    void SetUp() override {
        root = fs::path(tmp.Path()) / "dist";
        script = "// the game\n" + std::string(4000, ';') + "\n";
        Write(root / "index.html", "<!doctype html><title>Football Quorvane</title>");
        Write(root / "qv.js", script);
        // The explicit length of 8 is needed because the literal begins with a zero byte, and
        // without it the string would be empty. The file is 3008 bytes long.
        Write(root / "qv.wasm", std::string("\0asm\1\0\0\0", 8) + std::string(3000, '\0'));
        Write(root / "qv.data", std::string(3000, 'd'));
        // Not real Brotli data but a recognisable text, so a matching body proves that this file
        // was sent and nothing was compressed on request.
        Write(root / "qv.data.br", "BROTLI-MADE-AT-BUILD");
        Write(root / "sw.js", "self.addEventListener('fetch', () => {});");
        Write(root / "manifest.webmanifest", "{\"name\": \"Football Quorvane\"}");
        // 2000 equal bytes would shrink well, so when the table expects no encoding for this file,
        // its size cannot be the reason.
        Write(root / "icon-192.png", std::string("\x89PNG", 4) + std::string(2000, 'p'));
        // The same content as qv.js under a name with a hash in it: the caching table expects a
        // year for it, and the tag test expects the tag of qv.js.
        Write(root / "app.3f2a9c1d.js", script);
        Write(root / "sub" / "index.html", "<p>sub</p>");
        Write(root / ".hidden", "hidden");
        Write(root / "sub" / ".git" / "config", "hidden");
        Write(fs::path(tmp.Path()) / "secret.txt", "SECRET");
        // This link leads out of the root and must be refused, while "linked" below stays inside
        // and must be served.
        fs::create_symlink(fs::path(tmp.Path()) / "secret.txt", root / "outside.txt");
        fs::create_symlink(root / "sub", root / "linked");
        server = std::make_unique<servertest::ServerProcess>(tmp.Path() + "/data",
                                                             std::vector<std::string>{"--web-root", root.string()});
    }

    // Members are destroyed in reverse order, so the server goes before the temporary folder it
    // works in.
    servertest::TempDir tmp;
    fs::path root;
    std::string script;
    std::unique_ptr<servertest::ServerProcess> server;
};

TEST_F(StaticServer, TypesCompressionAndCaching) {
    struct Case {
        const char* method;
        const char* target;
        const char* acceptEncoding;
        int status;
        const char* type;
        const char* encoding;  // "" for none
        const char* cache;     // a part of Cache-Control
    };
    // The encoding rows show the choice by weight. With "gzip, br" both weigh 1 and the prebuilt
    // br file wins, but "br;q=0.5, gzip" gives gzip. "*" yields gzip for qv.js, which has no .br
    // file beside it. The max-age of 31536000 is 365 days in seconds, expected for a version query
    // or a hashed name.
    const Case cases[] = {
        {"GET", "/", "", 200, "text/html; charset=utf-8", "", "no-cache"},
        {"GET", "/index.html", "gzip", 200, "text/html; charset=utf-8", "", "no-cache"},  // too small to gain
        {"GET", "/sub/", "", 200, "text/html; charset=utf-8", "", "no-cache"},
        {"GET", "/qv.js", "gzip, deflate, br", 200, "text/javascript; charset=utf-8", "gzip", "no-cache"},
        {"GET", "/qv.js", "", 200, "text/javascript; charset=utf-8", "", "no-cache"},
        {"GET", "/qv.js", "gzip;q=0, identity", 200, "text/javascript; charset=utf-8", "", "no-cache"},
        {"GET", "/qv.js", "*", 200, "text/javascript; charset=utf-8", "gzip", "no-cache"},
        {"GET", "/qv.js?v=7", "", 200, "text/javascript; charset=utf-8", "", "max-age=31536000"},
        {"GET", "/app.3f2a9c1d.js", "", 200, "text/javascript; charset=utf-8", "", "max-age=31536000"},
        {"GET", "/qv.wasm", "gzip", 200, "application/wasm", "gzip", "no-cache"},
        {"HEAD", "/qv.wasm", "", 200, "application/wasm", "", "no-cache"},
        {"GET", "/qv.data", "gzip, br", 200, "application/octet-stream", "br", "no-cache"},
        {"GET", "/qv.data", "br;q=0.5, gzip", 200, "application/octet-stream", "gzip", "no-cache"},
        {"GET", "/icon-192.png", "gzip, br", 200, "image/png", "", "no-cache"},
        {"GET", "/sw.js", "", 200, "text/javascript; charset=utf-8", "", "no-cache"},
        {"GET", "/manifest.webmanifest", "", 200, "application/manifest+json", "", "no-cache"},
        {"GET", "/linked/index.html", "", 200, "text/html; charset=utf-8", "", "no-cache"},  // a link inside
        {"POST", "/index.html", "", 405, "text/plain; charset=utf-8", "", ""},
        {"PUT", "/qv.js", "", 405, "text/plain; charset=utf-8", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target + " [" + c.acceptEncoding + "]");
        std::vector<std::pair<std::string, std::string>> headers;
        // An empty entry sends no Accept-Encoding header at all, which is different from sending
        // an empty one.
        if (*c.acceptEncoding) headers.emplace_back("Accept-Encoding", c.acceptEncoding);
        const Fetched r = Fetch(server->Port(), c.method, c.target, headers);
        ASSERT_EQ(r.status, c.status);
        EXPECT_EQ(r.Field("content-type"), c.type);
        EXPECT_EQ(r.Field("content-encoding"), c.encoding);
        // For the 405 rows the expected part is "", which is found in any string, so their
        // Cache-Control is left open.
        EXPECT_NE(r.Field("cache-control").find(c.cache), std::string::npos) << r.Field("cache-control");
        if (c.status != 200) continue;
        // The query is not part of the file name: "/qv.js?v=7" has its '?' at 6 and becomes
        // "/qv.js". With no '?' find returns npos and the whole target is kept.
        const std::string path = std::string(c.target).substr(0, std::string(c.target).find('?'));
        std::string file = path.back() == '/' ? path + "index.html" : path;
        std::ifstream in(root.string() + file, std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (std::string(c.method) == "HEAD") {
            EXPECT_TRUE(r.body.empty());
            // HEAD must announce the size GET would send, here 3008 for qv.wasm.
            EXPECT_EQ(r.Field("content-length"), std::to_string(expected.size()));
        } else if (std::string(c.encoding) == "gzip") {
            // Compared as a bool, so a mismatch does not print thousands of bytes.
            EXPECT_TRUE(Gunzip(r.body) == expected);
            EXPECT_LT(r.body.size(), expected.size());
            // Without Vary a shared cache could hand the gzip body to a client that did not ask
            // for it.
            EXPECT_EQ(r.Field("vary"), "Accept-Encoding");
        } else if (std::string(c.encoding) == "br") {
            EXPECT_EQ(r.body, "BROTLI-MADE-AT-BUILD");  // the build's own file, as it is
        } else {
            EXPECT_TRUE(r.body == expected) << r.body.size() << " bytes";
        }
    }
}

TEST_F(StaticServer, AnswersNotModifiedToItsOwnTagPerEncoding) {
    const Fetched plain = Fetch(server->Port(), "GET", "/qv.js");
    const Fetched packed = Fetch(server->Port(), "GET", "/qv.js", {{"Accept-Encoding", "gzip"}});
    const std::string tag = plain.Field("etag"), packedTag = packed.Field("etag");
    ASSERT_FALSE(tag.empty());
    ASSERT_FALSE(packedTag.empty());
    EXPECT_NE(tag, packedTag) << "each encoding has its own tag";
    // Both names hold the same bytes, so equal tags show that neither name nor path goes into the
    // tag.
    EXPECT_EQ(Fetch(server->Port(), "GET", "/app.3f2a9c1d.js").Field("etag"), tag) << "the tag follows the content";

    struct Case {
        std::string ifNoneMatch;
        const char* acceptEncoding;
        int status;
    };
    // If-None-Match may hold a weak tag, a list or "*", and each must match the current tag to
    // give 304.
    const Case cases[] = {
        {tag, "", 304},
        {"W/" + tag, "", 304},
        {"\"other\", " + tag, "", 304},
        {"*", "", 304},
        {packedTag, "gzip", 304},
        {tag, "gzip", 200},  // the plain file's tag does not stand for the gzip answer
        {"\"other\"", "", 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifNoneMatch + " [" + c.acceptEncoding + "]");
        std::vector<std::pair<std::string, std::string>> headers = {{"If-None-Match", c.ifNoneMatch}};
        if (*c.acceptEncoding) headers.emplace_back("Accept-Encoding", c.acceptEncoding);
        const Fetched r = Fetch(server->Port(), "GET", "/qv.js", headers);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 304) {
            EXPECT_TRUE(r.body.empty());
            EXPECT_FALSE(r.Field("etag").empty());
            EXPECT_EQ(r.Field("cache-control"), "no-cache");
        }
    }

    // A rebuilt file is served anew at once, under a new tag.
    Write(root / "qv.js", script + "// rebuilt, one line longer\n");
    // The browser's old tag no longer matches, so the running server must notice the change on
    // disk without a restart.
    const Fetched rebuilt = Fetch(server->Port(), "GET", "/qv.js", {{"If-None-Match", tag}});
    EXPECT_EQ(rebuilt.status, 200);
    EXPECT_NE(rebuilt.Field("etag"), tag);
}

TEST_F(StaticServer, NoPathLeavesTheFolder) {
    // The escapes stand for '.' (%2e), '/' (%2f), '\' (%5c) and '%' (%25), so "%252e" decoded once
    // is still the text "%2e". The %00 would cut a C string after "index.html". The last rows stay
    // inside the folder and are refused too: a folder without its final slash, and dot segments
    // even when they lead to a real file.
    const char* attempts[] = {
        "/../secret.txt",
        "/%2e%2e/secret.txt",
        "/%2E%2E%2Fsecret.txt",
        "/sub/..%2f..%2fsecret.txt",
        "/sub/%2e%2e/%2e%2e/secret.txt",
        "/..%5csecret.txt",
        "/sub%5c..%5c..%5csecret.txt",
        "/%252e%252e/secret.txt",
        "//etc/passwd",
        "/%2fetc/passwd",
        "/.hidden",
        "/%2ehidden",
        "/sub/.git/config",
        "/outside.txt",
        "/index.html%00.png",
        "/%",
        "/missing.js",
        "/sub",
        "/sub/..",
        "/./index.html",
    };
    for (const char* target : attempts) {
        SCOPED_TRACE(target);
        const Fetched r = Fetch(server->Port(), "GET", target);
        // Beast itself may refuse a target it cannot read (400); nothing is ever served.
        EXPECT_TRUE(r.status == 404 || r.status == 400) << r.status;
        EXPECT_EQ(r.body.find("SECRET"), std::string::npos);
        // An error text that repeated the path "/.hidden" would fail here as well.
        EXPECT_EQ(r.body.find("hidden"), std::string::npos);
    }
    // Raw backslashes instead of escaped ones; any status is accepted and only the body is
    // checked.
    EXPECT_EQ(Fetch(server->Port(), "GET", "/sub\\..\\..\\secret.txt").body.find("SECRET"), std::string::npos);
}

TEST_F(StaticServer, TheScriptsAndTheRelayAreUnchanged) {
    EXPECT_EQ(Fetch(server->Port(), "GET", "/health").body, "ok");
    const Fetched unknown = Fetch(server->Port(), "GET", "/System/FootballQuorvane/index.html");
    EXPECT_EQ(unknown.status, 404);
    // Unknown script paths keep their plain "-1" body even with a web root set.
    EXPECT_EQ(unknown.body, "-1");
    EXPECT_EQ(unknown.Field("content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(Fetch(server->Port(), "POST", "/consent").status, 405);
    EXPECT_FALSE(server::StaticFiles::Serves("/relay"));
    EXPECT_FALSE(server::StaticFiles::Serves("/relay/match"));
    // "/relaxed.js" shares its first five characters with "/relay", so the exclusion must not
    // reach names that merely begin alike.
    EXPECT_TRUE(server::StaticFiles::Serves("/relaxed.js"));
}

TEST(StaticServerOff, WithoutAFolderNothingIsServedAtTheRoot) {
    servertest::TempDir tmp;
    // No --web-root is passed, so "/" has nothing behind it while the other routes still answer.
    servertest::ServerProcess server(tmp.Path() + "/data");
    EXPECT_EQ(Fetch(server.Port(), "GET", "/").status, 404);
    EXPECT_EQ(Fetch(server.Port(), "GET", "/health").body, "ok");
}

TEST(StaticServerOff, AFolderThatIsNotThereStopsTheStart) {
    servertest::TempDir tmp;
    // Port 0 lets the system choose a free port, so a port in use cannot be what makes the start
    // fail.
    const std::string cmd = std::string(QV_SERVER_BIN) + " --listen 127.0.0.1:0 --data " + tmp.Path() +
                            " --web-root " + tmp.Path() + "/none > /dev/null 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

TEST(StaticServerWeights, AcceptEncodingIsReadByItsWeights) {
    struct Case {
        const char* header;
        const char* coding;
        double q;
    };
    // A coding named in the header overrides "*", so "br;q=0, *" gives br 0, while "*;q=0.2" gives
    // it 0.2. Names ignore case, blanks around the parts are skipped, and a weight that is
    // unreadable or above 1, such as 7, counts as 0.
    const Case cases[] = {
        {"gzip", "gzip", 1},          {"GZIP", "gzip", 1},        {"deflate, gzip;q=0.4", "gzip", 0.4},
        {"gzip;q=0", "gzip", 0},      {"*;q=0.2", "br", 0.2},     {"br;q=0, *", "br", 0},
        {"", "gzip", 0},              {"gzip;q=abc", "gzip", 0},  {"gzip;q=7", "gzip", 0},
        {" br ; q=0.9 ,gzip", "br", 0.9},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(server::StaticFiles::Quality(c.header, c.coding), c.q) << c.header << " / " << c.coding;
}

}  // namespace
