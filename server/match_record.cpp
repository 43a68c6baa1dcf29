/*
 * Checks reported records and trims long ones. ValidPrefix and ValidAction split the text on its
 * separators and test each field's form before its range, stopping at the first fault. KeptAction
 * parses the same kick times again to find where to cut, and relies on ValidAction having passed.
 */
#include "server/match_record.h"

#include <cmath>

#include "platform/text.h"
#include "services/protocol.h"

namespace server {
namespace {

using engine::text::ParseDouble;
using engine::text::ParseInt;
using engine::text::Split;

// Empty text is refused, so a number such as "5." fails for want of decimals.
bool Digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The elapsed form: digits (the leading "0" may be dropped), a point, one or two decimals.
bool ElapsedForm(std::string_view s, double& seconds) {
    const size_t point = s.find('.');
    if (point == std::string_view::npos || s.size() > 8) return false;
    const std::string_view whole = s.substr(0, point), decimals = s.substr(point + 1);
    if ((!whole.empty() && !Digits(whole)) || !Digits(decimals) || decimals.size() > 2) return false;
    // A dropped zero is put back before parsing: ".75" becomes "0.75".
    auto v = ParseDouble(whole.empty() ? "0" + std::string(s) : std::string(s));
    if (!v) return false;
    seconds = *v;
    return true;
}

// The tenths form: an optional minus, digits, and at most one decimal.
bool TenthsForm(std::string_view s, double& value) {
    if (s.size() > 10) return false;
    std::string_view body = s;
    if (!body.empty() && body.front() == '-') body.remove_prefix(1);
    const size_t point = body.find('.');
    const std::string_view whole = body.substr(0, point);
    if (!Digits(whole)) return false;
    // Exactly one digit must follow a point: in "12.5" the size is 4 and the point at 2, leaving 4
    // - 2 - 1 = 1.
    if (point != std::string_view::npos && (body.size() - point - 1 != 1 || !Digits(body.substr(point + 1))))
        return false;
    auto v = ParseDouble(s);
    if (!v) return false;
    value = *v;
    return true;
}

}  // namespace

bool ValidPrefix(std::string_view prefix, std::string& why) {
    if (prefix.size() > kMaxPrefixBytes) return why = "prefix too long", false;
    const auto fields = Split(prefix, ",,,");
    if (fields.size() != 3) return why = "prefix needs three fields", false;
    if (!ParseInt(fields[0], 0, 6)) return why = "ball code", false;
    const auto wind = ParseDouble(fields[1]);
    if (!wind || std::fabs(*wind) > 10) return why = "wind factor", false;
    if (!ParseInt(fields[2], 0, 100)) return why = "popularity", false;
    return true;
}

bool ValidAction(std::string_view action, std::string& why) {
    const auto kicks = Split(action, ",,");
    if (kicks.size() < 2) return why = "fewer than two kicks", false;
    for (const auto& kick : kicks) {
        const auto f = Split(kick, ',');
        if (f.size() != 3) return why = "kick needs three fields", false;
        double elapsed = 0, x = 0, y = 0;
        if (!ElapsedForm(f[0], elapsed)) return why = "kick time", false;
        if (!TenthsForm(f[1], x) || !TenthsForm(f[2], y)) return why = "kick power", false;
        // The sideways limit is symmetric, while the forward power has its own lower and upper
        // bounds.
        if (std::fabs(x) > protocol::kKickSideMax || y < protocol::kKickForwardMin || y > protocol::kKickForwardMax)
            return why = "kick power", false;
    }
    return true;
}

std::string KeptAction(std::string_view action) {
    std::string kept;
    double total = 0;
    int count = 0;
    for (const auto& kick : Split(action, ",,")) {
        double elapsed = 0;
        // The result is ignored because a well-formed kick always parses.
        ElapsedForm(Split(kick, ',').front(), elapsed);
        total += elapsed;
        // Tested before the kick is appended, so the one that crosses a limit is left out. The
        // first two are exempt: times of 60, 50 and 1 keep two kicks, though their total is 110,
        // and stop at the third.
        if (count >= 2 && (count == kMaxKicks || total > kMaxMatchSeconds)) break;
        // The count is still zero at the first kick, so separators go only between kicks.
        if (count++) kept += ",,";
        kept += kick;
    }
    return kept;
}

}  // namespace server
