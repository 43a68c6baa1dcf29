// What a text box's edit did, as the game's keyboard hears typing: the characters taken off
// the end of the old value, then the text added after what stayed. A phone's keyboard edits
// the hidden input in any way it likes (a suggestion replaces a whole word); the game's
// keyboard only appends and takes off the last character.
#pragma once
#include <string>

namespace web {

struct TextEdit {
    size_t backspaces = 0;  // characters (code points), not bytes
    std::string typed;      // UTF-8
};
TextEdit EditBetween(const std::string& before, const std::string& after);

}  // namespace web
