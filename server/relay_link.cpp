/*
 * Carries one client over a WebSocket from handshake to close. Start accepts the connection and
 * begins the Tick; Read and OnRead then gather one message at a time, Handle acts on it by state
 * and verb, and answers leave through Queue and Write. Two links change each other's state only by
 * posting, and serials and tickets show when such a posted call has come too late. Every end
 * passes through Finish, which acts once, before MaybeClose or Abort shuts the socket.
 */
#include "server/relay_link.h"

#include <sodium.h>

#include <algorithm>

#include "server/app.h"
#include "services/protocol.h"
#include "services/relay_protocol.h"

namespace server {
namespace {
namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// 64 random bits as 16 lower-case hex digits: the link's id in the game, unrelated to its device.
std::string NewGcid() {
    unsigned char bytes[relay::kGcidLength / 2];
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

int64_t Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}
}  // namespace

// The token bucket starts full, so a new client may send a whole burst at once. The initialisers
// follow the declaration order: ws_ comes before timer_, which borrows its executor, and hub_
// before serial_.
RelayLink::RelayLink(net::ip::tcp::socket&& socket, std::shared_ptr<RelayHub> hub, std::string address, bool full)
    : ws_(std::move(socket)),
      hub_(std::move(hub)),
      timer_(ws_.get_executor()),
      address_(std::move(address)),
      gcid_(NewGcid()),
      serial_(hub_->NextSerial()),
      full_(full),
      tokens_(hub_->Settings().burst),
      born_(Clock::now()),
      heard_(born_),
      tokensAt_(born_) {}

// Runs when the last handler holding the link lets go, so a closed link still counts in links
// until then. The hub gets the raw pointer because shared_from_this no longer works in a
// destructor.
RelayLink::~RelayLink() {
    hub_->Withdraw(this);
    hub_->Remove(this);
    --hub_->links;
}

template <class F>
void RelayLink::ToPeer(F&& f) {
    auto peer = peer_.lock();
    if (!peer) return;  // it ended: its own end told this link already
    // The handler holds the peer strongly, so it lives until f has run. f runs later on the peer's
    // context and must own what it captures.
    net::post(peer->Executor(), [peer, f = std::forward<F>(f)]() mutable { f(*peer); });
}

void RelayLink::Start(beast::http::request<beast::http::string_body>&& request) {
    // The relay keeps its own deadlines (Tick); the stream's would close without a word.
    ws_.set_option(websocket::stream_base::timeout{hub_->Settings().helloTimeout, websocket::stream_base::none(), false});
    // Zero turns off Beast's own message limit.
    ws_.read_message_max(0);  // sizes are checked here, so that the offender hears `dropped oversized`
    ws_.auto_fragment(false);
    ws_.text(true);
    // Captures a bare this: the link owns the stream, so a shared pointer here would keep the link
    // alive forever. Pings cost a token as messages do. The Drop is posted because this callback
    // runs inside a read.
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
        heard_ = Clock::now();
        if (kind == websocket::frame_type::ping && !TakeToken() && state_ != State::Closed)
            net::post(ws_.get_executor(), [self = shared_from_this()] { self->Drop(relay::kReasonFlood); });
    });
    auto req = std::make_shared<beast::http::request<beast::http::string_body>>(std::move(request));
    ws_.async_accept(*req, [self = shared_from_this(), req](beast::error_code ec) {
        if (ec) {
            self->Finish("handshake");
            return self->Abort();
        }
        // Set before the branches below, since Write and MaybeClose do nothing until the link is
        // open.
        self->open_ = true;
        self->heard_ = Clock::now();
        if (self->state_ == State::Closed) return self->MaybeClose();  // stopped meanwhile
        // The handshake is completed even for a full relay, because `refused` can only travel over
        // an open WebSocket.
        if (self->full_) return self->Refuse(relay::kReasonFull);
        self->Read();
    });
    // Started without waiting for the accept, so a stalled handshake falls under the hello
    // deadline too.
    Tick();
}

void RelayLink::Read() {
    // Allows one byte past the limit, enough to prove a message oversized. With maxFrame 1000 and
    // 400 bytes held, room is 601; the min keeps the unsigned subtraction from wrapping, so room
    // is at least 1.
    const size_t room = hub_->Settings().maxFrame + 1 - std::min(in_.size(), hub_->Settings().maxFrame);
    ws_.async_read_some(in_, room, [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
}

void RelayLink::OnRead(beast::error_code ec) {
    if (ec) {
        if (state_ == State::Closed) return Abort();
        if (ec == websocket::error::closed) Finish("closed");
        else if (ec == websocket::error::bad_frame_payload) Finish(relay::kReasonMalformed);  // broken UTF-8
        else Finish("lost");
        return Abort();
    }
    if (state_ == State::Closed) return;  // closing: the close handshake reads the rest
    heard_ = Clock::now();
    // Checked on every part, before the message is complete, so an oversized one is cut off early
    // and never counted in framesIn_.
    if (in_.size() > hub_->Settings().maxFrame) return Drop(relay::kReasonOversized);
    if (!ws_.is_message_done()) return Read();
    ++framesIn_;
    if (ws_.got_binary()) return Drop(relay::kReasonMalformed);
    if (!TakeToken()) return Drop(relay::kReasonFlood);
    const std::string text = beast::buffers_to_string(in_.data());
    // Handle works on views into the copy, so the buffer can be emptied for the next message
    // first.
    in_.consume(in_.size());
    Handle(text);
    if (state_ != State::Closed) Read();
}

// A token bucket shared by messages and pings; a rate of 0 or less means no limit. With rate 10,
// an empty bucket holds 2.5 tokens after 0.25 s: two messages pass and 0.5 stays. The time is
// stored on a refusal too, or the same wait would be credited twice.
bool RelayLink::TakeToken() {
    const RelaySettings& s = hub_->Settings();
    if (s.rate <= 0) return true;
    const auto now = Clock::now();
    tokens_ = std::min(s.burst, tokens_ + std::chrono::duration<double>(now - tokensAt_).count() * s.rate);
    tokensAt_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

void RelayLink::Handle(std::string_view text) {
    const auto frame = relay::ParseFrame(text);
    if (!frame) return Drop(relay::kReasonMalformed);
    const std::string_view verb = frame->verb, arg = frame->arg;
    // Nothing but hello passes before the login, so player_ and code_ are set by the time Begin
    // uses them.
    if (state_ == State::Hello) {
        if (verb != relay::kHello) return Drop(relay::kReasonMalformed);
        return Login(arg);
    }
    if (verb == relay::kSend) {
        const auto send = relay::ParseSend(arg);
        if (!send) return Drop(relay::kReasonMalformed);
        if (state_ != State::Matched) {
            // A frame sent before the client heard `gone` is late, not an offence.
            if (!everMatched_) Drop(relay::kReasonMalformed);
            return;
        }
        // The payload is copied into a new frame here, because the posted handler outlives the
        // text it was parsed from.
        std::string out = relay::Format(relay::kMsg, send->payload);
        const bool important = send->important;
        ToPeer([serial = serial_, out = std::move(out), important](RelayLink& peer) mutable {
            peer.Deliver(serial, std::move(out), important);
        });
        return;
    }
    if (verb == relay::kLeave) {
        if (!arg.empty()) return Drop(relay::kReasonMalformed);
        return Leave();
    }
    if (verb == relay::kFind || verb == relay::kHost || verb == relay::kJoin) return Begin(verb, arg);
    Drop(relay::kReasonMalformed);  // hello again, or a verb of nobody's
}

void RelayLink::Login(std::string_view arg) {
    const auto hello = relay::ParseHello(arg);
    if (!hello) return Drop(relay::kReasonMalformed);
    if (!ValidDevice(hello->device)) return Refuse(relay::kReasonLogin);
    // Kept before the secret is checked, so the log line of a failed login names the device.
    device_ = hello->device;
    // Stays false when a store call throws. An unknown device, a ban, a wrong secret and a store
    // fault all get the same answer.
    bool ok = false;
    try {
        const auto player = hub_->Store().FindPlayer(hello->device);
        ok = player && !player->banned && hub_->Store().CheckSecret(player->id, hello->secret);
        if (ok) {
            player_ = player->id;
            code_ = player->code;
        }
    } catch (const std::exception& e) {
        hub_->Log().Note("relay", std::string("login check failed: ") + e.what());
    }
    if (!ok) return Refuse(relay::kReasonLogin);
    state_ = State::Idle;
    Queue(relay::Format(relay::kWelcome, gcid_));
}

void RelayLink::Begin(std::string_view verb, std::string_view arg) {
    std::optional<int> mode;
    if (verb == relay::kJoin) {
        if (!protocol::IsFriendCode(arg)) return Drop(relay::kReasonMalformed);
    } else if (!(mode = relay::ParseMode(arg))) {
        return Drop(relay::kReasonMalformed);
    }
    // Arguments are checked before the state: a malformed request ends the link, while a valid one
    // at the wrong time only gets `failed`.
    if (state_ != State::Idle) return Queue(relay::Format(relay::kFailed, relay::kReasonBusy));
    const uint64_t ticket = ++ticket_;
    if (verb == relay::kFind) {
        state_ = State::Searching;
        Queue(std::string(relay::kSearching));
        hub_->Find(shared_from_this(), *mode, ticket, player_);
    } else if (verb == relay::kHost) {
        if (!hub_->Host(shared_from_this(), code_, ticket, player_))
            return Queue(relay::Format(relay::kFailed, relay::kReasonBusy));
        state_ = State::Hosting;
        Queue(relay::Format(relay::kHosting, code_));
    } else {
        // Matched arrives as a posted call on this same context, so it cannot run before state_ is
        // set below. The same holds for Host.
        if (!hub_->Join(shared_from_this(), std::string(arg), ticket, player_))
            return Queue(relay::Format(relay::kFailed, relay::kReasonNoHost));
        state_ = State::Searching;  // the match is on its way
    }
}

// In Idle this only raises the ticket. The client gets no reply; a matched peer hears `gone`.
void RelayLink::Leave() {
    ++ticket_;  // a match on its way for the search left is turned down
    if (state_ == State::Searching || state_ == State::Hosting) hub_->Withdraw(this);
    if (state_ == State::Matched) ToPeer([serial = serial_](RelayLink& peer) { peer.PeerGone(serial); });
    if (state_ != State::Closed) state_ = State::Idle;
    peer_.reset();
}

void RelayLink::Matched(std::shared_ptr<RelayLink> peer, uint64_t ticket) {
    // The state alone is not enough. Say find takes ticket 1, leave moves it to 2 and a second
    // find takes 3: a match carrying 1 then meets a searching link, and only the number shows it
    // is stale.
    if ((state_ != State::Searching && state_ != State::Hosting) || ticket != ticket_) {
        // The search was left or the link ended meanwhile: the peer hears `gone` at once.
        net::post(peer->Executor(), [peer, serial = serial_] { peer->PeerGone(serial); });
        return;
    }
    state_ = State::Matched;
    everMatched_ = true;
    peerSerial_ = peer->Serial();
    peerGcid_ = peer->Gcid();
    // Held weakly, since two matched links owning each other would never be freed.
    peer_ = peer;
    Queue(relay::Format(relay::kMatched, peerGcid_));
}

void RelayLink::PeerGone(uint64_t peerSerial) {
    // The serial keeps a late notice from an earlier peer from ending the present match: after
    // leaving peer 7 for peer 9, a notice from 7 is ignored.
    if (state_ != State::Matched || peerSerial != peerSerial_) return;
    state_ = State::Idle;
    peer_.reset();
    Queue(relay::Format(relay::kGone, peerGcid_));
}

void RelayLink::Deliver(uint64_t fromSerial, std::string frame, bool important) {
    if (state_ != State::Matched || fromSerial != peerSerial_) return;
    // out_ still contains the frame being written, so that one counts towards the limit. The
    // link's own answers go straight to Queue and are not limited.
    if (out_.size() >= hub_->Settings().queue) {
        if (!important) return;  // the sender allowed this one to be lost
        // A reliable frame that cannot be kept: this link reads too slowly to hold a match.
        Finish("slow");
        return Abort();
    }
    Queue(std::move(frame));
}

void RelayLink::Stop() {
    if (state_ == State::Closed) return;
    Finish("stop");
    stopping_ = true;
    closeWhenWritten_ = true;
    // Must follow Finish, which sets a longer or shorter deadline of its own. A link already
    // closed keeps the deadline it had.
    closeBy_ = Clock::now() + std::chrono::seconds(1);
    MaybeClose();
}

void RelayLink::Queue(std::string frame) {
    // Counted when queued, not when written.
    ++framesOut_;
    out_.push_back(std::move(frame));
    Write();
}

void RelayLink::Write() {
    if (writing_ || out_.empty() || !open_ || closing_) return;
    writing_ = true;
    // The buffer only points into out_.front(), so the frame is popped after the write completes.
    // Appending to a deque leaves that element in place, and writing_ keeps a second write from
    // starting meanwhile.
    ws_.async_write(net::buffer(out_.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
        self->writing_ = false;
        if (ec) {
            self->Finish("lost");
            return self->Abort();
        }
        self->out_.pop_front();
        if (self->out_.empty()) self->MaybeClose();
        else self->Write();
    });
}

// After a `dropped` or `refused` (or at the stop): once written, a close frame; the Tick ends
// it by force when the client does not answer in time.
void RelayLink::MaybeClose() {
    // The accept, a finished write and a finished ping each lead back here, so whichever obstacle
    // clears last starts the close. Queued frames go first, and closing_ lets it start once.
    if (!closeWhenWritten_ || closing_ || writing_ || pinging_ || !out_.empty() || !open_) return;
    closing_ = true;
    // An offender's link ends as a policy breach; the server's stop says it is going away.
    const auto code = stopping_ ? websocket::close_code::going_away : websocket::close_code::policy_error;
    ws_.async_close(code, [self = shared_from_this()](beast::error_code) { self->Abort(); });
}

void RelayLink::Tick() {
    // Ends the timer chain after an Abort, even if the wait had already expired when it was
    // cancelled.
    if (!ws_.next_layer().is_open()) return;
    const auto now = Clock::now();
    const RelaySettings& s = hub_->Settings();
    if (state_ == State::Closed) {
        if (now >= closeBy_) return Abort();
    } else if (state_ == State::Hello && now - born_ >= s.helloTimeout) {
        Finish("hello");
        return Abort();
    } else if (now - heard_ >= s.timeout) {
        Finish("timeout");
        return Abort();
    } else if (open_ && !pinging_) {
        // The pong renews heard_ through the control callback, so a quiet but live client is not
        // timed out.
        pinging_ = true;
        ws_.async_ping({}, [self = shared_from_this()](beast::error_code) {
            self->pinging_ = false;
            self->MaybeClose();
        });
    }
    // Deadlines are only looked at on these beats: with a heartbeat of 5 s and a timeout of 12 s,
    // a link silent since one beat ends about 15 s after it.
    timer_.expires_after(s.heartbeat);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->Tick();
    });
}

void RelayLink::Finish(std::string_view reason) {
    if (state_ == State::Closed) return;
    // The line first: whoever hears `gone` finds the end already in the log.
    hub_->Log().LinkEnd(gcid_, device_, reason, framesIn_, framesOut_, Millis(Clock::now() - born_), address_);
    // These steps depend on the old state, so it turns Closed only after them.
    if (state_ == State::Searching || state_ == State::Hosting) hub_->Withdraw(this);
    if (state_ == State::Matched) ToPeer([serial = serial_](RelayLink& peer) { peer.PeerGone(serial); });
    state_ = State::Closed;
    peer_.reset();
    closeBy_ = Clock::now() + hub_->Settings().helloTimeout;
}

void RelayLink::Drop(std::string_view reason) {
    if (state_ == State::Closed) return;
    // Finish writes the log line first, so the `dropped` frame is not in its count. Queue still
    // works afterwards, as Write looks at open_ and closing_, not at state_.
    Finish(reason);
    Queue(relay::Format(relay::kDropped, reason));
    closeWhenWritten_ = true;
    MaybeClose();
}

// Takes the same path as Drop, but for a full relay or a failed login instead of a breach of the
// protocol.
void RelayLink::Refuse(std::string_view reason) {
    if (state_ == State::Closed) return;
    Finish(reason);
    Queue(relay::Format(relay::kRefused, reason));
    closeWhenWritten_ = true;
    MaybeClose();
}

// Closing the socket makes pending operations complete with an error, and their handlers then
// release the link. Calling it again does no harm, as errors land in ec and are ignored.
void RelayLink::Abort() {
    timer_.cancel();
    beast::error_code ec;
    ws_.next_layer().shutdown(net::ip::tcp::socket::shutdown_both, ec);
    ws_.next_layer().close(ec);
}

}  // namespace server
