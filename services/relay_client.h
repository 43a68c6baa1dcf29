// The game's side of our live-match relay: the game services with their real-time part spoken
// to the relay over one WebSocket (platform/websocket.h; Beast on the desktop and headless, the
// browser's own socket on the web). Everything here runs on the main thread, from Poll: the
// link's events become the state changes below and the RealtimeEvents the game listens to.
// Sign-in and achievements stay those of the local stand-in.
//
//   offline --connect--> linking (hello sent) --welcome--> ready
//   ready --find/host--> asked --searching/hosting--> waiting --matched--> matched
//   ready --join--> asked --matched--> matched          any --link closed--> offline (retried)
//
// The relay is outside data: a frame that does not parse, an unknown verb, or a verb that does
// not fit the state is dropped with one warning. Frames that a leave made stale (a `matched`
// that crossed our `leave`) are dropped quietly.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/game_services.h"
#include "platform/websocket.h"

class RelayClient final : public engine::GameServices {
public:
    enum class State { Offline, Linking, Ready, Asked, Waiting, Matched };

    struct Config {
        std::string url;                                     // ws://host:port/relay
        std::function<std::string()> device;                 // the device id the server knows
        std::function<std::optional<std::string>()> secret;  // the server's secret for it, if any yet
        std::function<double()> clock;                       // wall-clock seconds (steady)
        engine::WebSocketOptions link;
        double sendRate = 30, sendBurst = 60;  // frames per second out, under the relay's limits
        double firstRetry = 1, lastRetry = 30;  // seconds between attempts to link, doubling
    };

    explicit RelayClient(Config config);
    ~RelayClient() override;

    void Authenticate(engine::ServiceDone done) override { local_.Authenticate(std::move(done)); }
    bool IsSignedIn() const override { return local_.IsSignedIn(); }
    std::string PlayerId() const override { return local_.PlayerId(); }
    std::string PlayerDisplayName() const override { return local_.PlayerDisplayName(); }
    void ReportAchievementProgress(const std::string& id, float percent, engine::ServiceDone done) override {
        local_.ReportAchievementProgress(id, percent, std::move(done));
    }

    bool RealtimeAvailable() const override;  // welcomed by the relay
    void SetRealtimeEvents(engine::RealtimeEvents events) override { events_ = std::move(events); }
    void FindRealtimeMatch(int mode, engine::ServiceDone done) override;
    void HostRealtimeMatch(int mode, engine::ServiceDone done) override;
    void JoinRealtimeMatch(const std::string& friendCode, engine::ServiceDone done) override;
    void SendRealtimeMessage(const std::string& message, bool reliable, engine::ServiceDone done) override;
    void LeaveRealtimeMatch() override;
    void Poll() override;

    State state() const { return state_; }
    const std::string& Gcid() const { return gcid_; }  // ours, from `welcome`
    const std::string& Peer() const { return peer_; }  // the matched peer's
    const std::string& HostCode() const { return hostCode_; }  // from `hosting`
    // Nothing waits to go out (here or in the socket): what was sent has left this device.
    bool Quiet() const;
    static const char* StateName(State s);

private:
    struct Request {
        std::string frame;  // find / host / join, as sent
        engine::ServiceDone done;
        bool join = false;
    };

    void Connect();
    void Lost(const std::string& why);
    void Handle(const std::string& text);
    bool Take(const std::string& verb, const std::string& arg);
    void Ask(Request request);
    void Answer(bool ok, const std::string& error);
    void Queue(std::string frame, bool droppable);
    void Flush();
    double Now() const;

    Config config_;
    engine::LocalGameServices local_;
    engine::RealtimeEvents events_;
    std::unique_ptr<engine::WebSocket> link_;
    State state_ = State::Offline;
    std::string gcid_, peer_, hostCode_;
    std::optional<Request> request_;  // the find, host or join not yet answered
    std::string refusal_;             // why the relay said it would close
    bool left_ = false;               // a leave went out on this link: stale frames may follow
    double nextAttempt_ = -1e300, retry_ = 0;
    // Frames out, paced by a token bucket so a busy match never trips the relay's flood guard.
    std::deque<std::pair<std::string, bool>> outbox_;  // frame, droppable
    double tokens_ = 0, refilled_ = 0;
};
