// The native HTTP transport: libcurl's multi interface, driven without blocking from
// Http::Poll. Certificates are always verified; only http and https are spoken.
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/http.h"
#include "platform/log.h"

namespace engine {
namespace {
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kRequestTimeoutSeconds = 60;  // the request's own limit; the game adds shorter ones
constexpr long kMaxRedirects = 5;
constexpr size_t kMaxAnswerBytes = 8u << 20;  // server answers are short texts
constexpr const char* kUserAgent = "FootballQuorvane";

// One transfer: the easy handle and everything it points at, which must outlive it.
struct Transfer {
    HttpRequestPtr request;
    CURL* easy = nullptr;
    std::string postBody;
    std::string answer;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};
};

// Collects the answer body, refusing runaway answers instead of growing without bound.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    size_t bytes = size * count;
    if (transfer->answer.size() + bytes > kMaxAnswerBytes) {
        transfer->tooLarge = true;
        return 0;  // makes curl end the transfer with a write error
    }
    transfer->answer.append(data, bytes);
    return bytes;
}

// curl_global_init is process-wide and not to be repeated per transport.
bool GlobalInit() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

class CurlTransport : public HttpTransport {
public:
    CurlTransport() {
        if (GlobalInit()) multi_ = curl_multi_init();
        if (!multi_) Log::Error("HTTP: could not start libcurl");
    }

    ~CurlTransport() override {
        for (auto& t : transfers_) Release(*t);
        transfers_.clear();
        if (multi_) curl_multi_cleanup(multi_);
    }

    // Sets up the transfer; nothing is sent until the next Advance.
    void Start(const HttpRequestPtr& request) override {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = request;
        CURL* easy = multi_ ? curl_easy_init() : nullptr;
        if (!easy) {
            failed_.push_back({request, HttpResponse{0, "", "HTTP client unavailable"}});
            return;
        }
        transfer->easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, request->Url().c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, kRequestTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");  // whatever curl can decode
        if (request->Method() == HttpMethod::Post) {
            transfer->postBody = Http::FormBody(request->Fields());
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->postBody.c_str());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer->postBody.size()));
        }
        if (CURLMcode rc = curl_multi_add_handle(multi_, easy); rc != CURLM_OK) {
            failed_.push_back({request, HttpResponse{0, "", curl_multi_strerror(rc)}});
            curl_easy_cleanup(easy);
            return;
        }
        transfers_.push_back(std::move(transfer));
    }

    // Lets curl do whatever it can without waiting, then collects the finished transfers.
    std::vector<HttpCompletion> Advance() override {
        std::vector<HttpCompletion> done;
        done.swap(failed_);
        if (!multi_ || transfers_.empty()) return done;
        int running = 0;
        if (CURLMcode rc = curl_multi_perform(multi_, &running); rc != CURLM_OK)
            Log::Warning(fmt::format("HTTP: {}", curl_multi_strerror(rc)));
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &transfer);
            if (!transfer) continue;
            done.push_back({transfer->request, Outcome(*transfer, msg->data.result)});
            Forget(transfer);
        }
        return done;
    }

    void Cancel(const HttpRequest& request) override {
        auto it = std::find_if(transfers_.begin(), transfers_.end(),
                               [&](const auto& t) { return t->request.get() == &request; });
        if (it != transfers_.end()) Forget(it->get());
        failed_.erase(std::remove_if(failed_.begin(), failed_.end(),
                                     [&](const HttpCompletion& c) { return c.request.get() == &request; }),
                      failed_.end());
    }

private:
    // The response of a finished transfer: status and body, or curl's description of the failure.
    static HttpResponse Outcome(Transfer& transfer, CURLcode result) {
        HttpResponse response;
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        response.status = int(status);
        response.body = std::move(transfer.answer);
        if (result != CURLE_OK) {
            if (transfer.tooLarge) response.error = "Answer too large";
            else if (transfer.errorText[0]) response.error = transfer.errorText;
            else response.error = curl_easy_strerror(result);
        }
        return response;
    }

    void Release(Transfer& transfer) {
        if (!transfer.easy) return;
        if (multi_) curl_multi_remove_handle(multi_, transfer.easy);
        curl_easy_cleanup(transfer.easy);
        transfer.easy = nullptr;
    }

    void Forget(Transfer* transfer) {
        Release(*transfer);
        transfers_.erase(std::find_if(transfers_.begin(), transfers_.end(),
                                      [&](const auto& t) { return t.get() == transfer; }));
    }

    CURLM* multi_ = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::vector<HttpCompletion> failed_;  // requests that could not even be set up
};
}  // namespace

std::unique_ptr<HttpTransport> MakeCurlTransport() { return std::make_unique<CurlTransport>(); }

// Native builds talk to the server through libcurl.
void Http::UseDefaultTransport() { Http::SetTransport(MakeCurlTransport()); }

}  // namespace engine
