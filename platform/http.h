// The engine's HTTP client: GET requests and form posts to the game server. A request is
// started, then advanced once per frame by Http::Poll() on the main thread; the game's timed
// routines watch IsDone() and read Error() and Text() when it is. Nothing here blocks a frame.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Http;

enum class HttpMethod { Get, Post };

// Named text fields of a form post, sent in this order.
using HttpFields = std::vector<std::pair<std::string, std::string>>;

// What a transport learned about one request.
struct HttpResponse {
    int status = 0;     // HTTP status code, 0 when no answer arrived
    std::string body;   // the answer text
    std::string error;  // transport failure (connection refused, time-out...), empty if none
};

// One request in flight or finished. Shared between the game and the client core; the game
// may drop its handle at any time, the request then finishes unobserved.
class HttpRequest {
public:
    HttpRequest(HttpMethod method, std::string url, HttpFields fields);

    bool IsDone() const { return done_; }
    const std::string& Error() const { return error_; }  // empty on success
    const std::string& Text() const { return text_; }    // the answer body
    const std::string& Url() const { return url_; }
    int Status() const { return status_; }               // 0 until an answer arrived
    HttpMethod Method() const { return method_; }
    const HttpFields& Fields() const { return fields_; }  // form fields of a post
    void Abort();  // stops the request; it ends done with the error "Aborted"

private:
    friend class Http;
    void Finish(HttpResponse response);

    HttpMethod method_;
    std::string url_;
    HttpFields fields_;
    bool done_ = false;
    int status_ = 0;
    std::string text_;
    std::string error_;
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

// A finished request as reported by a transport's Advance.
struct HttpCompletion {
    HttpRequestPtr request;
    HttpResponse response;
};

// The backend contract. Start never finishes a request by itself: answers are handed over only
// from Advance, which the client calls from Http::Poll on the main thread and must not block.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual void Start(const HttpRequestPtr& request) = 0;   // begins sending
    virtual std::vector<HttpCompletion> Advance() = 0;        // the requests finished since
    virtual void Cancel(const HttpRequest& request) = 0;     // forgets a request, no answer
};

// The client itself (all static; one per process).
class Http {
public:
    Http() = delete;

    static HttpRequestPtr Get(std::string url);
    static HttpRequestPtr PostForm(std::string url, HttpFields fields);

    // Advances every request and finishes the ones whose answer arrived. Once per frame.
    static void Poll();

    // Replaces the transport; requests of the previous one end with an error, requests made
    // while there was none go to the new one.
    static void SetTransport(std::unique_ptr<HttpTransport> transport);
    static HttpTransport* Transport();  // null when none is set
    // Installs the build's own transport (libcurl on native builds). Defined by the backend.
    static void UseDefaultTransport();
    // Ends every request and drops the transport; for a clean exit and between tests.
    static void Shutdown();

    static size_t ActiveCount();  // requests started and not yet finished

    // application/x-www-form-urlencoded: letters, digits and "*-._" stay, a blank becomes
    // "+", every other byte of the UTF-8 text becomes "%" and two upper-case hex digits.
    static std::string FormEncode(std::string_view text);
    static std::string FormBody(const HttpFields& fields);  // name=value pairs joined by "&"

private:
    friend class HttpRequest;
    static HttpRequestPtr Begin(HttpMethod method, std::string url, HttpFields fields);
    static void Cancel(HttpRequest& request);
    static void EndAll(const std::string& error, bool includeUnsent);
};

// libcurl multi transport (native builds only).
std::unique_ptr<HttpTransport> MakeCurlTransport();

// An in-process transport for tests: answers are registered by URL, every request is recorded.
struct FakeHttpAnswer {
    FakeHttpAnswer() = default;
    FakeHttpAnswer(std::string answer, int code = 200, int delay = 0)
        : body(std::move(answer)), status(code), delayPolls(delay) {}
    static FakeHttpAnswer Failure(std::string transportError, int delay = 0) {
        FakeHttpAnswer a;
        a.error = std::move(transportError);
        a.delayPolls = delay;
        return a;
    }

    std::string body;
    int status = 200;
    std::string error;   // a transport error instead of an answer
    int delayPolls = 0;  // polls that pass before the answer; 0 answers at the first Poll
};

struct FakeHttpRecord {
    HttpMethod method;
    std::string url;
    HttpFields fields;
};

class FakeHttpTransport : public HttpTransport {
public:
    using Handler =
        std::function<FakeHttpAnswer(HttpMethod method, const std::string& url, const HttpFields& fields)>;

    // Creates a fake, makes it the client's transport and returns it (owned by the client).
    static FakeHttpTransport& Install();

    // Routes: an exact URL wins over prefixes, the longest matching prefix over shorter ones;
    // registering the same URL again replaces its answer. Unmatched requests get a 404.
    FakeHttpTransport& Answer(const std::string& url, FakeHttpAnswer answer);
    FakeHttpTransport& AnswerPrefix(const std::string& prefix, FakeHttpAnswer answer);
    FakeHttpTransport& Handle(const std::string& prefix, Handler handler);

    const std::vector<FakeHttpRecord>& Requests() const { return requests_; }
    void ClearRequests() { requests_.clear(); }
    size_t PendingCount() const { return pending_.size(); }

    void Start(const HttpRequestPtr& request) override;
    std::vector<HttpCompletion> Advance() override;
    void Cancel(const HttpRequest& request) override;

private:
    struct Route {
        FakeHttpAnswer answer;
        Handler handler;
    };
    struct Pending {
        HttpRequestPtr request;
        FakeHttpAnswer answer;
        int pollsLeft;
    };
    const Route* Find(const std::string& url) const;

    std::map<std::string, Route> exact_;
    std::map<std::string, Route> prefixes_;
    std::vector<FakeHttpRecord> requests_;
    std::vector<Pending> pending_;
};

}  // namespace engine
