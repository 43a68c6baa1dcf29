// The stand-in for the advertising network's consent lookup, so that a local game shows its
// consent screen when the operator wants it to: GET /consent answers the text of the file
// "consent-answer.json" in the data folder, read at every request (write
// {"is_request_in_eea_or_unknown":true} there to have the screen shown, remove it to go back
// to the default). Without the file the player is outside the region.
#include <fstream>
#include <iterator>

#include "server/app.h"

namespace server {

namespace {
constexpr const char* kAnswerFile = "consent-answer.json";
constexpr const char* kOutsideRegion = "{\"is_request_in_eea_or_unknown\":false}";
constexpr std::streamsize kMaxAnswer = 4096;  // the game reads a small object
}  // namespace

Answer App::ConsentLookup() {
    std::ifstream in(config_.data + "/" + kAnswerFile, std::ios::binary);
    if (!in) return Text(kOutsideRegion);
    std::string text(kMaxAnswer + 1, '\0');
    in.read(text.data(), kMaxAnswer + 1);
    text.resize(size_t(in.gcount()));
    if (text.size() > size_t(kMaxAnswer)) return Refuse(500);  // not an answer the operator meant
    return Text(text);
}

}  // namespace server
