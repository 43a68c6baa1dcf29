// A frame from the live relay's other end (a hostile client to the relay, or a hostile relay to
// the game): read as a frame, then as each verb's argument. What is read must write back to the
// same text, and a frame's argument never comes out holding a verb's blank at its front.
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "services/relay_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = fuzz::Text(data, size);
    const auto frame = relay::ParseFrame(text);
    if (frame) {
        if (relay::Format(frame->verb, frame->arg) != text) std::abort();
        if (!relay::IsValidUtf8(text)) std::abort();
    }
    const std::string_view arg = frame ? std::string_view(frame->arg) : std::string_view(text);
    if (const auto send = relay::ParseSend(arg)) {
        if (relay::FormatSend(send->important, send->payload) != relay::Format(relay::kSend, arg)) std::abort();
    }
    if (const auto hello = relay::ParseHello(arg)) {
        if (hello->device.empty() || hello->secret.empty()) std::abort();
    }
    if (const auto mode = relay::ParseMode(arg)) {
        if (*mode < relay::kModeMin || *mode > relay::kModeMax) std::abort();
    }
    relay::IsGcid(arg);
    return 0;
}
