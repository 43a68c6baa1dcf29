#include "services/relay_client.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/text.h"
#include "services/protocol.h"
#include "services/relay_protocol.h"

using namespace engine;

namespace {
constexpr size_t kDroppableBacklog = 32;  // unreliable frames waiting beyond this are dropped
const char* const kUnreachable = "unreachable";

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool IsReason(const std::string& s) {
    return !s.empty() && s.size() <= 32 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
}  // namespace

RelayClient::RelayClient(Config config) : config_(std::move(config)), local_("") {
    if (!config_.clock) config_.clock = SteadySeconds;
    retry_ = config_.firstRetry;
    tokens_ = config_.sendBurst;
    refilled_ = Now();
}

RelayClient::~RelayClient() = default;

double RelayClient::Now() const { return config_.clock(); }

const char* RelayClient::StateName(State s) {
    switch (s) {
        case State::Offline: return "offline";
        case State::Linking: return "linking";
        case State::Ready: return "ready";
        case State::Asked: return "asked";
        case State::Waiting: return "waiting";
        case State::Matched: return "matched";
    }
    return "?";
}

bool RelayClient::RealtimeAvailable() const { return state_ >= State::Ready; }

bool RelayClient::Quiet() const { return outbox_.empty() && (!link_ || link_->Unsent() == 0); }

// Opens the link and says hello; the hello waits in the socket until the link is up. A device
// the server has not yet given a secret cannot be let in, so it does not try.
void RelayClient::Connect() {
    const std::string device = config_.device ? config_.device() : std::string();
    const std::optional<std::string> secret = config_.secret ? config_.secret() : std::nullopt;
    if (device.empty() || !secret || secret->empty()) {
        nextAttempt_ = Now() + config_.firstRetry;  // the unlock check may bring it any moment
        Answer(false, std::string(relay::kReasonLogin));
        return;
    }
    nextAttempt_ = Now() + retry_;
    retry_ = std::min(retry_ * 2, config_.lastRetry);
    link_ = WebSockets::Open(config_.url, config_.link);
    if (!link_) {
        Answer(false, kUnreachable);
        return;
    }
    state_ = State::Linking;
    refusal_.clear();
    left_ = false;
    outbox_.clear();
    // The hello first, ahead of the pacing: nothing else may precede it.
    link_->Send(relay::FormatHello(device, *secret));  // the device id URL-escaped
}

// The link ended: whatever was under way on it ends too, as the peer gone or the search failed.
void RelayClient::Lost(const std::string& why) {
    const State was = state_;
    const std::string peer = peer_;
    link_.reset();
    state_ = State::Offline;
    gcid_.clear();
    peer_.clear();
    hostCode_.clear();
    outbox_.clear();
    Log::Info(fmt::format("Live: the relay link closed{}{}", why.empty() ? "" : ": ", why));
    const std::string reason = refusal_.empty() ? kUnreachable : refusal_;
    if (request_) Answer(false, reason);
    else if (was == State::Waiting && events_.searchFailed) events_.searchFailed(reason);
    if (was == State::Matched && events_.peerLeft) events_.peerLeft(peer);
}

// Answers the request under way, once.
void RelayClient::Answer(bool ok, const std::string& error) {
    if (!request_) return;
    ServiceDone done = std::move(request_->done);
    request_.reset();
    if (state_ == State::Asked) state_ = ok ? State::Waiting : State::Ready;
    if (done) done({ok, ok ? std::string() : error});
}

void RelayClient::Ask(Request request) {
    if (request_ || state_ >= State::Asked) {
        if (request.done) request.done({false, std::string(relay::kReasonBusy)});
        return;
    }
    request_ = std::move(request);
    if (state_ == State::Offline) {
        retry_ = config_.firstRetry;  // asked for now: no waiting out an earlier back-off
        Connect();
    } else if (state_ == State::Ready) {
        state_ = State::Asked;
        Queue(request_->frame, false);
    }
    // Linking: sent once welcomed.
}

void RelayClient::FindRealtimeMatch(int mode, ServiceDone done) {
    if (mode < relay::kModeMin || mode > relay::kModeMax) {
        if (done) done({false, "mode out of range"});
        return;
    }
    Ask({relay::Format(relay::kFind, std::to_string(mode)), std::move(done), false});
}

void RelayClient::HostRealtimeMatch(int mode, ServiceDone done) {
    if (mode < relay::kModeMin || mode > relay::kModeMax) {
        if (done) done({false, "mode out of range"});
        return;
    }
    Ask({relay::Format(relay::kHost, std::to_string(mode)), std::move(done), false});
}

void RelayClient::JoinRealtimeMatch(const std::string& friendCode, ServiceDone done) {
    if (!protocol::IsFriendCode(friendCode)) {
        if (done) done({false, "not a friend code"});
        return;
    }
    Ask({relay::Format(relay::kJoin, friendCode), std::move(done), true});
}

// Only a matched link carries messages, and never one the relay would refuse as oversized.
void RelayClient::SendRealtimeMessage(const std::string& message, bool reliable, ServiceDone done) {
    std::string frame = relay::FormatSend(reliable, message);
    if (state_ != State::Matched || message.empty() || frame.size() > relay::kMaxFrame) {
        if (frame.size() > relay::kMaxFrame) Log::Warning(fmt::format("Live: a message of {} bytes was not sent", message.size()));
        if (done) done({false, state_ != State::Matched ? "not in a live match" : "message refused"});
        return;
    }
    Queue(std::move(frame), !reliable);
    if (done) done({true, ""});
}

// Leaves the search or the match. The relay gives no answer to a leave, so what it sent before
// reading ours may still arrive: that is dropped quietly.
void RelayClient::LeaveRealtimeMatch() {
    if (state_ < State::Asked) return;
    Queue(std::string(relay::kLeave), false);
    left_ = true;
    peer_.clear();
    hostCode_.clear();
    if (request_) {
        ServiceDone done = std::move(request_->done);
        request_.reset();
        if (done) done({false, "left"});
    }
    state_ = State::Ready;
}

void RelayClient::Queue(std::string frame, bool droppable) {
    if (droppable && outbox_.size() >= kDroppableBacklog) return;  // an unimportant message, late
    outbox_.emplace_back(std::move(frame), droppable);
    Flush();
}

// Hands the socket what the bucket allows now; the rest waits for a later frame.
void RelayClient::Flush() {
    const double now = Now();
    tokens_ = std::min(config_.sendBurst, tokens_ + std::max(0.0, now - refilled_) * config_.sendRate);
    refilled_ = now;
    while (link_ && !outbox_.empty() && tokens_ >= 1) {
        link_->Send(std::move(outbox_.front().first));
        outbox_.pop_front();
        tokens_ -= 1;
    }
}

void RelayClient::Poll() {
    local_.Poll();
    if (!link_ && Now() >= nextAttempt_) Connect();  // the first Poll links at once
    if (link_) {
        // Events may close the link (or a callback replace this service's state): one batch.
        for (auto& e : link_->Poll()) {
            if (e.kind == WebSocketEvent::Kind::Message) Handle(e.text);
            else if (e.kind == WebSocketEvent::Kind::Closed) {
                Lost(e.text);
                break;
            }
            if (!link_) break;
        }
    }
    Flush();
}

// One frame from the relay, strictly read.
void RelayClient::Handle(const std::string& text) {
    auto frame = relay::ParseFrame(text);
    if (!frame) {
        Log::Warning(fmt::format("Live: a malformed frame from the relay was dropped ({} bytes)", text.size()));
        return;
    }
    if (!Take(frame->verb, frame->arg))
        Log::Warning(fmt::format("Live: the relay's \"{}\" was dropped ({} in state {})", frame->verb.substr(0, 16),
                                 frame->arg.empty() ? "no argument" : "its argument", StateName(state_)));
}

// Applies a well-formed frame; false when it does not fit (the caller warns).
bool RelayClient::Take(const std::string& verb, const std::string& arg) {
    // After a leave, the answers to what we left may still be on their way.
    auto stale = [&] { return left_; };
    if (verb == relay::kWelcome) {
        if (state_ != State::Linking || !relay::IsGcid(arg)) return false;
        gcid_ = arg;
        state_ = State::Ready;
        retry_ = config_.firstRetry;
        Log::Info("Live: linked to the relay");
        if (request_) {
            state_ = State::Asked;
            Queue(request_->frame, false);
        }
        return true;
    }
    if (verb == relay::kRefused || verb == relay::kDropped) {
        if (!IsReason(arg)) return false;
        refusal_ = arg;
        if (verb == relay::kDropped) Log::Warning("Live: the relay dropped this device: " + arg);
        else Log::Info("Live: the relay refused this device: " + arg);
        return true;  // the link closes next
    }
    if (verb == relay::kSearching || verb == relay::kHosting) {
        const bool hosting = verb == relay::kHosting;
        if (state_ != State::Asked || !request_ || request_->join ||
            text::StartsWith(request_->frame, relay::kHost) != hosting)
            return stale();
        if (hosting ? !protocol::IsFriendCode(arg) : !arg.empty()) return false;
        if (hosting) hostCode_ = arg;
        Answer(true, "");
        return true;
    }
    if (verb == relay::kMatched) {
        if (!relay::IsGcid(arg)) return false;
        // A find or host is answered first; a match before its answer crossed a leave.
        const bool answered = state_ == State::Waiting || (state_ == State::Asked && request_ && request_->join);
        if (!answered) return stale();
        peer_ = arg;
        if (request_) Answer(true, "");
        state_ = State::Matched;
        if (events_.matched) events_.matched(gcid_, peer_);
        return true;
    }
    if (verb == relay::kMsg) {
        if (arg.empty()) return false;
        if (state_ != State::Matched) return stale();
        if (events_.received) events_.received(arg);
        return true;
    }
    if (verb == relay::kGone) {
        if (!relay::IsGcid(arg)) return false;
        if (state_ != State::Matched || arg != peer_) return stale();
        peer_.clear();
        state_ = State::Ready;
        if (events_.peerLeft) events_.peerLeft(arg);
        return true;
    }
    if (verb == relay::kFailed) {
        if (!IsReason(arg)) return false;
        if (state_ == State::Asked && request_) {
            Answer(false, arg);
            return true;
        }
        if (state_ == State::Waiting) {
            state_ = State::Ready;
            hostCode_.clear();
            if (events_.searchFailed) events_.searchFailed(arg);
            return true;
        }
        return stale();
    }
    return false;
}
