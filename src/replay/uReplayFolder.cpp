#include "replay/uReplayFolder.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/DirTravel.h"
#include "app/uSettings.h"

namespace rkt2 {

namespace {

std::string KindTag(const TReplayStart& s)
{
    switch (s.Kind) {
    case TReplayKind::TwoPlayers:
        return "2p";
    case TReplayKind::Computer:
        return "cpu" + std::to_string(int(s.Level));
    case TReplayKind::NetHost:
        return s.Setup.IsDouble ? "host-double" : "host";
    case TReplayKind::NetClient:
        return s.Setup.IsDouble ? "client-double" : "client";
    case TReplayKind::NetRollback:
        return s.Setup.IsDouble ? "net-double" : "net";
    default:
        return "match";
    }
}

// The copy number SaveReplay gave a name ("...-cpu3-2.rkr": 2) when its kind
// of match is `tag`, 1 without one; 0 when the name is not one SaveReplay
// makes for that kind: "YYYYmmdd-HHMMSS-<tag>[-n].rkr", n from 2 to 99.
int OwnCopyNumber(const std::string& name, const std::string& tag)
{
    const std::string ext = kReplayExtension;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() <= 16 + ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return 0;
    for (size_t i = 0; i < 15; ++i)
        if (i == 8 ? name[i] != '-' : !digit(name[i]))
            return 0;
    if (name[15] != '-')
        return 0;
    const std::string rest = name.substr(16, name.size() - 16 - ext.size());
    if (rest == tag)
        return 1;
    if (rest.size() < tag.size() + 2 || rest.compare(0, tag.size(), tag) != 0 || rest[tag.size()] != '-')
        return 0;
    const std::string n = rest.substr(tag.size() + 1);
    if (n.size() > 2 || n[0] == '0' || !std::all_of(n.begin(), n.end(), digit))
        return 0;
    const int copy = std::stoi(n);
    return copy >= 2 ? copy : 0;
}

// A name SaveReplay gives some kind of match.
bool AnyOwnName(std::string_view name)
{
    static const char* const tags[] = {"2p",   "cpu1",        "cpu2",   "cpu3",          "cpu4", "cpu5",
                                       "host", "host-double", "client", "client-double", "net",  "net-double"};
    return std::any_of(std::begin(tags), std::end(tags),
                       [&](const char* tag) { return OwnCopyNumber(std::string(name), tag) != 0; });
}

// Newest first by the header's date; in one second the later copy first.
bool NewerListing(const TReplayListing& a, const TReplayListing& b)
{
    if (a.Playable != b.Playable)
        return a.Playable;
    if (!a.Playable)
        return a.Name < b.Name;
    if (a.Replay.Start.Date != b.Replay.Start.Date)
        return a.Replay.Start.Date > b.Replay.Start.Date;
    const int ca = OwnCopyNumber(a.Name, KindTag(a.Replay.Start));
    const int cb = OwnCopyNumber(b.Name, KindTag(b.Replay.Start));
    if (ca != cb)
        return ca > cb;
    return a.Name > b.Name;
}

} // namespace

std::vector<TReplayListing> ReadReplayFolder(const std::string& folder,
                                             const std::function<bool(std::string_view)>& only)
{
    TStringList names;
    ListFiles(folder, "*", names, false);
    std::vector<TReplayListing> out;
    for (const std::string& n : names) {
        const std::string path = folder + n;
        if (LowerExt(n) != kReplayExtension || (only && !only(n)) || !IsRegularFile(path))
            continue;
        TReplayListing l;
        l.Name = n;
        TReplay r;
        l.Playable = ReadReplayFile(path, r, l.Error);
        if (l.Playable) {
            // Only what a line of the list and the ranking need.
            r.Frames = {};
            r.Checkpoints = {};
            std::error_code ec;
            // A link the player made is not a file the game wrote.
            const bool link = std::filesystem::is_symlink(path, ec);
            l.Own = !link && !ec && OwnCopyNumber(n, KindTag(r.Start)) != 0;
            l.Replay = std::move(r);
        }
        out.push_back(std::move(l));
    }
    std::sort(out.begin(), out.end(), NewerListing);
    return out;
}

std::vector<std::string> ListReplays(const std::string& folder)
{
    std::vector<std::string> names;
    for (TReplayListing& l : ReadReplayFolder(folder))
        names.push_back(std::move(l.Name));
    return names;
}

std::string SaveReplay(const TReplay& replay, const std::string& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto when = std::time_t(replay.Start.Date);
    std::tm tm{};
    localtime_r(&when, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    const std::string base = folder + stamp + "-" + KindTag(replay.Start);
    std::string name = base + kReplayExtension;
    for (int i = 2; PathExists(name) && i < 100; ++i)
        name = base + "-" + std::to_string(i) + kReplayExtension;
    const std::vector<uint8_t> bytes = EncodeReplay(replay);
    try {
        WriteFileAtomically(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    } catch (const EFileWriteError& e) {
        std::fprintf(stderr, "RKT2: the replay is not kept: %s\n", e.what());
        return {};
    }
    // A save of ours killed before its rename left its temporary file.
    RemoveStaleTemporaries(folder, AnyOwnName);
    // Only the game's own recordings go, the oldest by their header's date;
    // the one just written stays whatever its date (a clock set back must not
    // cost the newest match).
    const std::string written = name.substr(folder.size());
    size_t kept = 1;
    // Files of other names are not read at all: they are not ours to prune.
    for (const TReplayListing& l : ReadReplayFolder(folder, AnyOwnName)) {
        if (!l.Own || l.Name == written)
            continue;
        if (kept < kReplaysKept)
            ++kept;
        else
            std::filesystem::remove(folder + l.Name, ec);
    }
    return name;
}

} // namespace rkt2
