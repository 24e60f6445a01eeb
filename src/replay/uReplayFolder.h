#pragma once
// The replays folder: where finished recordings are saved, how they are
// listed, and which of them are pruned.
//
// Design note
// - A finished recording goes into the folder by a temporary file and a
//   rename. Only the game's own recordings are ever removed (its file name
//   pattern and a header it can read), the oldest by the date in the header
//   first, so that kReplaysKept of them stay; a file the player renamed or
//   put there, or one the game cannot read, is never touched.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "replay/uReplayFile.h"

namespace rkt2 {

constexpr size_t kReplaysKept = 20; // the game's own recordings kept, the newest by date
inline constexpr const char* kReplayExtension = ".rkr";

// Saves a finished recording into `folder` (made when missing) as
// "<date>-<kind>.rkr" by a temporary file and a rename, then removes the
// oldest of the game's own recordings there (by the date in their header) so
// that kReplaysKept remain, the new one among them. The file's name, or ""
// when it could not be written (the reason on stderr).
std::string SaveReplay(const TReplay& replay, const std::string& folder);

// A ".rkr" file of the replays folder as the list shows it.
struct TReplayListing {
    std::string Name; // in the folder
    bool Playable = false;
    std::string Error; // why not (the reader's reason)
    TReplay Replay;    // when playable: start and end only (no frames, no checkpoints)
    bool Own = false;  // playable, and named as SaveReplay names its kind of match
};

// The ".rkr" files of a folder (those whose name `only` accepts, when given):
// the playable ones newest first by the date in their header, then the ones
// that cannot be played, by name.
std::vector<TReplayListing> ReadReplayFolder(const std::string& folder,
                                             const std::function<bool(std::string_view)>& only = {});

// The names of ReadReplayFolder, in its order.
std::vector<std::string> ListReplays(const std::string& folder);

} // namespace rkt2
