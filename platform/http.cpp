#include "platform/http.h"

#include <algorithm>

#include <fmt/format.h>

#include "platform/log.h"

namespace engine {
namespace {
std::unique_ptr<HttpTransport> g_transport;
// Requests handed to the transport and not finished yet, in start order.
std::vector<HttpRequestPtr> g_active;
// Requests that could not be sent (no transport); they fail at the next Poll, so that a
// request never finishes before the game had a frame to look at it.
std::vector<HttpRequestPtr> g_unsent;

// Removes a request from a list; true when it was there.
bool Take(std::vector<HttpRequestPtr>& list, const HttpRequest* request) {
    auto it = std::find_if(list.begin(), list.end(), [&](const HttpRequestPtr& r) { return r.get() == request; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}
}  // namespace

HttpRequest::HttpRequest(HttpMethod method, std::string url, HttpFields fields)
    : method_(method), url_(std::move(url)), fields_(std::move(fields)) {}

// Stops a request the game no longer waits for; the transport forgets it.
void HttpRequest::Abort() {
    if (done_) return;
    Http::Cancel(*this);
    HttpResponse aborted;
    aborted.error = "Aborted";
    Finish(std::move(aborted));
}

// Records the outcome; an HTTP error status counts as an error even with an answer body.
void HttpRequest::Finish(HttpResponse response) {
    done_ = true;
    status_ = response.status;
    text_ = std::move(response.body);
    if (!response.error.empty()) error_ = std::move(response.error);
    else if (status_ >= 400) error_ = fmt::format("HTTP {}", status_);
    else error_.clear();
}

HttpRequestPtr Http::Get(std::string url) { return Begin(HttpMethod::Get, std::move(url), {}); }

HttpRequestPtr Http::PostForm(std::string url, HttpFields fields) {
    return Begin(HttpMethod::Post, std::move(url), std::move(fields));
}

// Creates a request and hands it to the transport.
HttpRequestPtr Http::Begin(HttpMethod method, std::string url, HttpFields fields) {
    auto request = std::make_shared<HttpRequest>(method, std::move(url), std::move(fields));
    if (!g_transport) {
        g_unsent.push_back(request);
        return request;
    }
    g_active.push_back(request);
    g_transport->Start(request);
    return request;
}

// Called once per frame: moves the transport on and publishes what finished.
void Http::Poll() {
    if (!g_unsent.empty()) {
        std::vector<HttpRequestPtr> unsent;
        unsent.swap(g_unsent);
        for (auto& r : unsent) {
            Log::Warning(fmt::format("HTTP request without a transport: {}", r->Url()));
            HttpResponse failed;
            failed.error = "No HTTP transport";
            r->Finish(std::move(failed));
        }
    }
    if (!g_transport || g_active.empty()) return;
    for (auto& done : g_transport->Advance()) {
        if (!done.request || !Take(g_active, done.request.get())) continue;  // aborted meanwhile
        done.request->Finish(std::move(done.response));
    }
}

// Cancels a request in the transport and drops it from the active list.
void Http::Cancel(HttpRequest& request) {
    if (Take(g_active, &request)) {
        if (g_transport) g_transport->Cancel(request);
    } else {
        Take(g_unsent, &request);
    }
}

// Ends every request not finished yet with the given error; the transport forgets them.
void Http::EndAll(const std::string& error, bool includeUnsent) {
    std::vector<HttpRequestPtr> ending;
    ending.swap(g_active);
    for (auto& r : ending) {
        if (g_transport) g_transport->Cancel(*r);
    }
    if (includeUnsent) {
        ending.insert(ending.end(), g_unsent.begin(), g_unsent.end());
        g_unsent.clear();
    }
    for (auto& r : ending) {
        HttpResponse failed;
        failed.error = error;
        r->Finish(std::move(failed));
    }
}

// Requests of the old transport fail; requests made while there was none are sent now.
void Http::SetTransport(std::unique_ptr<HttpTransport> transport) {
    EndAll("HTTP transport changed", false);
    g_transport = std::move(transport);
    if (!g_transport) return;
    std::vector<HttpRequestPtr> unsent;
    unsent.swap(g_unsent);
    for (auto& r : unsent) {
        g_active.push_back(r);
        g_transport->Start(r);
    }
}

HttpTransport* Http::Transport() { return g_transport.get(); }

void Http::Shutdown() {
    EndAll("Aborted", true);
    g_transport.reset();
}

size_t Http::ActiveCount() { return g_active.size() + g_unsent.size(); }

std::string Http::FormEncode(std::string_view text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
                     c == '-' || c == '.' || c == '_';
        if (plain) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Http::FormBody(const HttpFields& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += FormEncode(name);
        body += '=';
        body += FormEncode(value);
    }
    return body;
}

// ---- the fake transport used by tests ----

FakeHttpTransport& FakeHttpTransport::Install() {
    auto fake = std::make_unique<FakeHttpTransport>();
    FakeHttpTransport& ref = *fake;
    Http::SetTransport(std::move(fake));
    return ref;
}

FakeHttpTransport& FakeHttpTransport::Answer(const std::string& url, FakeHttpAnswer answer) {
    exact_[url] = Route{std::move(answer), nullptr};
    return *this;
}

FakeHttpTransport& FakeHttpTransport::AnswerPrefix(const std::string& prefix, FakeHttpAnswer answer) {
    prefixes_[prefix] = Route{std::move(answer), nullptr};
    return *this;
}

FakeHttpTransport& FakeHttpTransport::Handle(const std::string& prefix, Handler handler) {
    prefixes_[prefix] = Route{FakeHttpAnswer{}, std::move(handler)};
    return *this;
}

// The route that serves a URL: exact first, then the longest matching prefix.
const FakeHttpTransport::Route* FakeHttpTransport::Find(const std::string& url) const {
    if (auto it = exact_.find(url); it != exact_.end()) return &it->second;
    const Route* best = nullptr;
    size_t bestLength = 0;
    for (const auto& [prefix, route] : prefixes_) {
        if (url.compare(0, prefix.size(), prefix) == 0 && (!best || prefix.size() > bestLength)) {
            best = &route;
            bestLength = prefix.size();
        }
    }
    return best;
}

// Records the request and decides its answer now; it is delivered by a later Advance.
void FakeHttpTransport::Start(const HttpRequestPtr& request) {
    requests_.push_back({request->Method(), request->Url(), request->Fields()});
    FakeHttpAnswer answer;
    if (const Route* route = Find(request->Url())) {
        answer = route->handler ? route->handler(request->Method(), request->Url(), request->Fields())
                                : route->answer;
    } else {
        answer.status = 404;
    }
    int delay = std::max(0, answer.delayPolls);
    pending_.push_back({request, std::move(answer), delay});
}

std::vector<HttpCompletion> FakeHttpTransport::Advance() {
    std::vector<HttpCompletion> done;
    std::vector<Pending> waiting;
    for (auto& p : pending_) {
        if (p.pollsLeft > 0) {
            --p.pollsLeft;
            waiting.push_back(std::move(p));
            continue;
        }
        HttpResponse response;
        response.status = p.answer.error.empty() ? p.answer.status : 0;
        response.body = std::move(p.answer.body);
        response.error = std::move(p.answer.error);
        done.push_back({std::move(p.request), std::move(response)});
    }
    pending_ = std::move(waiting);
    return done;
}

void FakeHttpTransport::Cancel(const HttpRequest& request) {
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const Pending& p) { return p.request.get() == &request; }),
                   pending_.end());
}

}  // namespace engine
