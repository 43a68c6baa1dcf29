// The browser's HTTP transport: emscripten's fetch (an XMLHttpRequest underneath) to the page's
// own origin. The browser answers on the main thread between frames; the answers wait in a
// list until Http::Poll collects them, so a request still finishes only from Advance.
// A cancelled request is left to end by itself and then dropped: closing a fetch in flight
// would free what the browser's answer is still to be written into.
#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/http.h"

namespace engine {
namespace {
constexpr unsigned kRequestTimeoutMs = 60000;  // the request's own limit; the game adds shorter ones
constexpr uint64_t kMaxAnswerBytes = 8u << 20;  // server answers are short texts

class FetchTransport;

// One request in flight, owned by its fetch until the browser is done with it.
struct Flight {
    HttpRequestPtr request;
    FetchTransport* owner = nullptr;  // null once cancelled or the transport is gone
    std::string body;                 // a post's form, alive while the browser sends it
};

class FetchTransport : public HttpTransport {
public:
    ~FetchTransport() override {
        for (Flight* f : flights_) f->owner = nullptr;
    }

    void Start(const HttpRequestPtr& request) override {
        auto* flight = new Flight{request, this, {}};
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.timeoutMSecs = kRequestTimeoutMs;
        attr.userData = flight;
        attr.onsuccess = Finished;
        attr.onerror = Finished;
        static const char* const kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
        if (request->Method() == HttpMethod::Post) {
            std::strcpy(attr.requestMethod, "POST");
            flight->body = Http::FormBody(request->Fields());
            attr.requestData = flight->body.data();
            attr.requestDataSize = flight->body.size();
            attr.requestHeaders = kFormHeaders;
        } else {
            std::strcpy(attr.requestMethod, "GET");
        }
        flights_.push_back(flight);
        if (!emscripten_fetch(&attr, request->Url().c_str())) {
            flights_.pop_back();
            delete flight;
            done_.push_back({request, HttpResponse{0, "", "HTTP client unavailable"}});
        }
    }

    std::vector<HttpCompletion> Advance() override {
        std::vector<HttpCompletion> out;
        out.swap(done_);
        return out;
    }

    void Cancel(const HttpRequest& request) override {
        for (Flight* f : flights_)
            if (f->request.get() == &request) f->owner = nullptr;
        flights_.erase(std::remove_if(flights_.begin(), flights_.end(), [](Flight* f) { return !f->owner; }),
                       flights_.end());
        done_.erase(std::remove_if(done_.begin(), done_.end(),
                                   [&](const HttpCompletion& c) { return c.request.get() == &request; }),
                    done_.end());
    }

private:
    // The browser's answer, or its failure (status 0: no answer; an HTTP error status is an
    // answer like any other, as the native transport reports it).
    static void Finished(emscripten_fetch_t* fetch) {
        std::unique_ptr<Flight> flight(static_cast<Flight*>(fetch->userData));
        if (FetchTransport* owner = flight->owner) {
            HttpResponse response;
            response.status = fetch->status == static_cast<unsigned short>(-1) ? 0 : fetch->status;
            if (fetch->numBytes > kMaxAnswerBytes) response.error = "Answer too large";
            else if (fetch->data && fetch->numBytes) response.body.assign(fetch->data, size_t(fetch->numBytes));
            if (response.status == 0 && response.error.empty())
                response.error = fetch->statusText[0] ? fetch->statusText : "Network error";
            owner->flights_.erase(std::remove(owner->flights_.begin(), owner->flights_.end(), flight.get()),
                                  owner->flights_.end());
            owner->done_.push_back({flight->request, std::move(response)});
        }
        emscripten_fetch_close(fetch);
    }

    std::vector<Flight*> flights_;      // not yet answered, not cancelled
    std::vector<HttpCompletion> done_;  // answered, waiting for Advance
};
}  // namespace

// The browser's builds talk to the server through its fetch.
void Http::UseDefaultTransport() { Http::SetTransport(std::make_unique<FetchTransport>()); }

}  // namespace engine
#endif  // __EMSCRIPTEN__
