/*
 * Reduces an edit to its common prefix, counted in code points.
 */
#include "app/web/typing.h"

#include "platform/unicode.h"

namespace web {

TextEdit EditBetween(const std::string& before, const std::string& after) {
    const std::u32string a = engine::Unicode::ToUtf32(before), b = engine::Unicode::ToUtf32(after);
    size_t same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same]) ++same;
    // From "cart" to "cable", "ca" stays: 2 backspaces, then "ble".
    return {a.size() - same, engine::Unicode::ToUtf8(std::u32string_view(b).substr(same))};
}

}  // namespace web
