// Writing the game's own files (the save store, the preferences) so that a crash, a full disk
// or a read-only folder at any moment leaves either the old file or the new one whole, never
// a cut or empty one: the text goes to a sibling temporary file, is flushed to the disk, and
// only then renamed over the target.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace engine::files {

// Replaces `path` with `content`. False when any step failed; `error` then says which step
// and why, and the previous file is untouched. `stopBeforeRename` leaves the finished
// temporary file behind and stops, as a process killed at that moment would (tests).
bool WriteFileSafely(const std::string& path, std::string_view content, std::string* error = nullptr,
                     bool stopBeforeRename = false);

// Reads a whole file; false with a reason when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text, std::string* error = nullptr);

// Moves a file the game could not use out of the way of the next write, under
// `path` + `suffix` (then `path` + `suffix` + ".1", ".2", ... when that name is taken), so
// nothing it held is destroyed. Answers the new name, or "" when the move failed.
std::string MoveAside(const std::string& path, const std::string& suffix);

// Called with the path after every file this module wrote or moved; the browser's storage
// backend persists its folder then. An empty function stops the calls.
void SetChangeObserver(std::function<void(const std::string& path)> observer);

}  // namespace engine::files
