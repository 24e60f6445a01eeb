#pragma once
// Untrusted sample files, checked before any decoder allocates for them: what
// kind a file is by its first bytes, WAV headers cut to the file, and the AIFF
// reader of the game's own.

#include <SDL_audio.h>

#include <cstdint>
#include <vector>

namespace rkt2 {

enum class TSampleKind { Wave, Aiff, Refused, Other };

// The kind by the file's first bytes. Refused: too short for its kind, or
// nothing a court's sound bank holds.
TSampleKind KindOf(const std::vector<uint8_t>& b);

// The sample readers underneath allocate what a header claims (gigabytes,
// for a broken or hostile file) before reading a byte of it, so every header
// is cut to the file first; a cut-off recording still plays what it has.
// A WAV with its RIFF header missing (SDL reads those too) gets one.
std::vector<uint8_t> BoundedWave(const std::vector<uint8_t>& file);

// AIFF is read here rather than by a general decoder, whose readers have
// allocated the frame count a header claims and leaked the buffer when the
// file then held less. Uncompressed PCM (and AIFC's "NONE" and byte-swapped "sowt") as 8, 16,
// 24 or 32-bit samples; the frame count is cut to what "SSND" holds.
struct TAiffSound {
    SDL_AudioFormat format = 0;
    int channels = 0;
    int rate = 0;
    std::vector<uint8_t> pcm;
};

// False for anything that is not such an AIFF (compressed, no sound, an
// unusable rate or layout).
bool ReadAiff(const std::vector<uint8_t>& file, TAiffSound& out);

} // namespace rkt2
