// Fuzz target: a replay file, the untrusted input of --replay and
// --verify-replay. The bytes are read as a real file and decoded; then once
// more with their length and checksum made right (the SealReplay the writer
// uses), so the fields behind the checksum are reached too. A replay that is
// taken is played (up to kMaxFrames frames, headless, no data folder): every
// bat and the ball must stay finite.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzFiles.h"
#include "app/QuietHost.h"
#include "app/uConsts.h"
#include "app/uSession.h"
#include "match/uGameSession.h"
#include "replay/uReplayFile.h"
#include "replay/uReplayTape.h"

namespace {

using namespace rkt2;

constexpr uint32_t kMaxFrames = 240; // enough for serves, moves and a point or two; many inputs a second

bool Sane(const TVector2D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

void Play(const TReplay& r)
{
    TReplayRun run(r);
    for (uint32_t i = 0; i < kMaxFrames && run.Step(); ++i) {
    }
    const TPlayField& field = *run.Match().PlayField;
    for (int32_t i = 0; i < field.BatCount(); ++i)
        if (!Sane(field.Bat(i).Position) || !Sane(field.Bat(i).Velocity))
            std::abort();
    for (int32_t i = 0; i < field.Balls.Count(); ++i)
        if (!Sane(field.Balls[i].Position) || !Sane(field.Balls[i].Velocity))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitPaths("/nonexistent/"); // no data: a black court without sounds
    static TQuietHost quiet;
    SetSessionHost(&quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TReplay r;
    std::string error;
    const std::string file = fuzz::WriteScratch("fuzz.rkr", data, size);
    if (ReadReplayFile(file, r, error))
        Play(r);
    std::vector<uint8_t> sealed(data, data + size);
    SealReplay(sealed);
    if (DecodeReplay(sealed, r, error))
        Play(r);
    return 0;
}
