/*
 * Packs a recorded match into bytes and rebuilds it, refusing input that does not fit.
 * TFrameEncoder packs the frames that a TReplay carries as Frames. EncodeReplay sends the whole
 * TReplay through ReplayLayout with a TOut, then seals length and checksum. DecodeReplay checks
 * the prologue and checksum, runs ReplayLayout with a TIn, then CheckStart, and finally walks the
 * frames with a TFrameCursor. Encoder and cursor each remember two recent steps, the last buttons
 * and the last message of each size; they must update these in the same order, or later frames
 * decode wrongly.
 */
#include "replay/uReplayFile.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "app/ByteCodec.h"
#include "app/FileIo.h"

namespace rkt2 {

using bytes::AppendLE16;
using bytes::AppendLE32;
using bytes::AppendLE64;
using bytes::AppendVarint;
using bytes::GetLE;
using bytes::GetLE16;
using bytes::GetLE32;
using bytes::GetVarint;
using bytes::PutLE32;
using bytes::TGet;

namespace {

constexpr std::array<uint8_t, 8> kMagic = {'R', 'K', 'T', '2', 'R', 'P', 'L', 'Y'};
// magic, version, stated length ... checksum
constexpr size_t kPrologueSize = 8 + 2 + 4;
// 18 bytes. From this size on, the prologue and the checksum can be read or written without a
// further bounds check.
constexpr size_t kMinimumSize = kPrologueSize + 4;
constexpr size_t kMaxVersionText = 32;
constexpr size_t kMaxNameText = 2 * kNameMaxLength + 1; // "name1&name2" of a double match

// Lead byte of a packed frame.
constexpr uint8_t kDtSame = 0;   // the current dt
constexpr uint8_t kDtOther = 1;  // the other recent dt (they swap)
constexpr uint8_t kDtMillis = 2; // a varint of whole milliseconds follows
constexpr uint8_t kDtRaw = 3;    // four bytes of float follow
constexpr uint8_t kDtMask = 3;
constexpr uint8_t kInputFollows = 4;
constexpr uint8_t kMessagesFollow = 8;
// The repeat count fills the upper four bits, so one lead byte covers at most 16 frames. 0xF0
// means 16 frames with the current dt, unchanged buttons and no messages.
constexpr uint32_t kRepeatShift = 4;
constexpr uint32_t kMaxRepeats = 15;

// What Run hands a frame: strictly between 0 and 2 seconds.
bool UsableDt(float dt)
{
    return std::isfinite(dt) && dt > 0.0f && dt < 2.0f;
}

// dt as whole milliseconds when that is exactly what it is (the run loop's
// steps always are); 0 otherwise.
uint32_t WholeMillis(float dt)
{
    // A step counts as whole milliseconds only if ms / 1000.0, narrowed to float, gives back the
    // same value, because TFrameCursor::Next rebuilds it by that formula. 0.016f gives 16. One
    // sixtieth of a second rounds to 17, fails the comparison and gives 0, so Flush stores it raw.
    const double ms = std::round(double(dt) * 1000.0);
    // The negated form also turns away NaN, for which both comparisons are false.
    if (!(ms >= 1 && ms <= 1999))
        return 0;
    return static_cast<float>(ms / 1000.0) == dt ? uint32_t(ms) : 0;
}

// ---------------------------------------------------------------------------
// The file's fields, written and read by one layout.

struct TOut {
    // TOut and TIn share method names and parameters so that ReplayLayout compiles with either.
    // That is why the writer takes references and a text argument it has no use for.
    std::vector<uint8_t> b;
    void U8(const uint8_t& v) { b.push_back(v); }
    void U16(const uint16_t& v) { AppendLE16(b, v); }
    void U32(const uint32_t& v) { AppendLE32(b, v); }
    void U64(const uint64_t& v) { AppendLE64(b, v); }
    void I32(const int32_t& v) { U32(uint32_t(v)); }
    void I64(const int64_t& v) { U64(uint64_t(v)); }
    void Str(const std::string& s, size_t max, const char*)
    {
        // Longer text is cut silently here, because TIn::Str refuses a length above the same
        // maximum.
        const size_t n = std::min(s.size(), max);
        AppendVarint(b, uint32_t(n));
        b.insert(b.end(), s.begin(), s.begin() + std::ptrdiff_t(n));
    }
    void Block(const std::vector<uint8_t>& v, const char*)
    {
        U32(uint32_t(v.size()));
        b.insert(b.end(), v.begin(), v.end());
    }
    void Setup(const TMatchSetup& m)
    {
        const TSetupBytes s = EncodeSetup(m);
        b.insert(b.end(), s.begin(), s.end());
    }
    void Checkpoints(const std::vector<TReplayCheckpoint>& cps)
    {
        U32(uint32_t(cps.size()));
        // Each frame number is stored as its distance from the previous one: 61, 122, 183 become
        // 61, 61, 61. The numbers must rise strictly, since TIn::Checkpoints refuses a zero
        // distance after the first entry.
        uint32_t last = 0;
        for (const TReplayCheckpoint& c : cps) {
            AppendVarint(b, c.Frame - last);
            U32(c.Hash);
            last = c.Frame;
        }
    }
    bool ok() const { return true; }
};

// Reads fields from b at pos. The first error sticks: later reads return at once, leaving numbers
// zero and pos where it is, so ReplayLayout can run to its end without testing each field, and the
// message kept is that of the first failure.
struct TIn {
    std::span<const uint8_t> b;
    size_t pos = 0;
    std::string error;

    bool Need(size_t n, const char* what)
    {
        if (!error.empty())
            return false;
        // Compares with the bytes left instead of adding n to pos, so that a huge count from the
        // file cannot wrap around.
        if (b.size() - pos < n) {
            error = std::string("corrupt: ") + what + " runs past the end";
            return false;
        }
        return true;
    }
    template <class T> void Int(T& v, const char* what)
    {
        v = 0;
        if (!Need(sizeof(T), what))
            return;
        // The bytes are read as unsigned and then converted, which restores negative values: -1 is
        // stored as four bytes of 0xFF and comes back as -1.
        v = T(GetLE<std::make_unsigned_t<T>>(b.data() + pos));
        pos += sizeof(T);
    }
    void U8(uint8_t& v) { Int(v, "a field"); }
    void U16(uint16_t& v) { Int(v, "a field"); }
    void U32(uint32_t& v) { Int(v, "a field"); }
    void U64(uint64_t& v) { Int(v, "a field"); }
    void I32(int32_t& v) { Int(v, "a field"); }
    void I64(int64_t& v) { Int(v, "a field"); }
    bool Varint(uint32_t& v, const char* what)
    {
        v = 0;
        if (!error.empty())
            return false;
        switch (GetVarint(b, pos, v)) {
        case TGet::Ok:
            return true;
        case TGet::Truncated:
            error = std::string("corrupt: ") + what + " runs past the end";
            return false;
        case TGet::TooLarge:
            error = std::string("corrupt: ") + what + " is too large";
            return false;
        }
        return false;
    }
    void Str(std::string& s, size_t max, const char* what)
    {
        uint32_t n = 0;
        s.clear();
        if (!Varint(n, what))
            return;
        if (n > max) {
            error = std::string("corrupt: ") + what + " is too long";
            return;
        }
        if (!Need(n, what))
            return;
        s.assign(reinterpret_cast<const char*>(b.data() + pos), n);
        pos += n;
    }
    void Block(std::vector<uint8_t>& v, const char* what)
    {
        uint32_t n = 0;
        Int(n, what);
        // Checked against what is left before anything is allocated.
        if (!Need(n, what))
            return;
        v.assign(b.begin() + std::ptrdiff_t(pos), b.begin() + std::ptrdiff_t(pos + n));
        pos += n;
    }
    void Setup(TMatchSetup& m)
    {
        // The setup record has a fixed size, so no length stands in front of it. When DecodeSetup
        // refuses it, m keeps its old value and the error ends the reading.
        if (!Need(kMatchSetupSize, "the match setup"))
            return;
        const auto setup = DecodeSetup(b.data() + pos, kMatchSetupSize);
        pos += kMatchSetupSize;
        if (!setup) {
            error = "the physics setup is not usable (it fails the checks a network match makes)";
            return;
        }
        m = *setup;
    }
    void Checkpoints(std::vector<TReplayCheckpoint>& cps)
    {
        uint32_t n = 0;
        Int(n, "the checkpoints");
        // Each takes at least five bytes: a count beyond that is a lie.
        if (!error.empty() || n > (b.size() - pos) / 5) {
            if (error.empty())
                error = "corrupt: more checkpoints than bytes";
            return;
        }
        cps.clear();
        cps.reserve(n);
        uint32_t frame = 0;
        for (uint32_t i = 0; i < n && error.empty(); ++i) {
            uint32_t delta = 0;
            if (!Varint(delta, "a checkpoint"))
                return;
            // The first checkpoint may be frame 0, so a zero distance is allowed there and nowhere
            // else. The sum is taken in 64 bits to notice a frame number past 32 bits before the
            // addition below could wrap.
            if ((i > 0 && delta == 0) || uint64_t(frame) + delta > UINT32_MAX) {
                error = "corrupt: checkpoints out of order";
                return;
            }
            frame += delta;
            TReplayCheckpoint c;
            c.Frame = frame;
            // If the hash is cut off, an entry with hash 0 is still appended, but the loop
            // condition then stops on the error and DecodeReplay drops the whole result.
            Int(c.Hash, "a checkpoint");
            cps.push_back(c);
        }
    }
    bool ok() const { return error.empty(); }
};

// Everything between the prologue and the checksum, in file order.
template <class IO> void ReplayLayout(IO& io, auto& r)
{
    // The order of these calls is the file format, and the size limits are part of it.
    // DecodeReplay tells formats apart by kReplayVersion alone, so a field added, moved or resized
    // under the same number makes existing files unreadable.
    auto& s = r.Start;
    io.Str(s.GameVersion, kMaxVersionText, "the game version");
    // The kind travels through a byte of its own. Writing stores the same kind back; reading can
    // store a number that is no known kind, which stays there until CheckStart looks at it. This
    // assignment is also why the layout needs a TReplay it may modify.
    uint8_t kind = uint8_t(s.Kind);
    io.U8(kind);
    s.Kind = TReplayKind(kind);
    io.U8(s.Level);
    io.I64(s.Date);
    io.U64(s.Random.Seed);
    io.U64(s.Random.State);
    io.U64(s.Random.Inc);
    io.Setup(s.Setup);
    io.Str(s.SoundCourt, kNameMaxLength, "the court name");
    io.Str(s.OwnName1, kNameMaxLength, "a player's name");
    io.Str(s.OwnName2, kNameMaxLength, "a player's name");
    io.U32(r.FrameCount);
    io.Block(r.Frames, "the frame data");
    io.Checkpoints(r.Checkpoints);
    io.Str(r.End.LeftName, kMaxNameText, "a board's name");
    io.Str(r.End.RightName, kMaxNameText, "a board's name");
    io.I32(r.End.LeftPoints);
    io.I32(r.End.RightPoints);
    io.U64(r.End.Hash);
}

std::string CheckStart(const TReplayStart& s)
{
    if (s.Kind < TReplayKind::TwoPlayers || s.Kind > TReplayKind::NetRollback)
        return "corrupt: unknown kind of match " + std::to_string(int(s.Kind));
    // Compares two conditions, which must agree: a computer match needs a level from 1 to 5, and
    // another kind must not have one. Computer with level 0 is refused, and so is NetHost with
    // level 3.
    if ((s.Kind == TReplayKind::Computer) != (s.Level >= 1 && s.Level <= 5))
        return "corrupt: computer level " + std::to_string(int(s.Level)) + " does not fit the kind of match";
    if ((s.Random.Inc & 1u) == 0)
        return "corrupt: the random generator's state is impossible";
    if (s.Setup.IsDouble && (s.Kind == TReplayKind::TwoPlayers || s.Kind == TReplayKind::Computer))
        return "corrupt: a local match cannot be a double match";
    if (!IsPlainFolderName(s.SoundCourt))
        return "corrupt: the court name is not a folder name";
    return {};
}

} // namespace

std::string ReplayKindName(const TReplayStart& s)
{
    switch (s.Kind) {
    case TReplayKind::TwoPlayers:
        return "two players";
    case TReplayKind::Computer:
        return "computer level " + std::to_string(int(s.Level));
    case TReplayKind::NetHost:
        return s.Setup.IsDouble ? "network double, host" : "network single, host";
    case TReplayKind::NetClient:
        return s.Setup.IsDouble ? "network double, client" : "network single, client";
    case TReplayKind::NetRollback:
        return s.Setup.IsDouble ? "network double, rollback" : "network single, rollback";
    default:
        return "unknown";
    }
}

// ---------------------------------------------------------------------------
// Frames

void TFrameEncoder::Add(float dt, const TReplayButtons& input, const std::vector<std::vector<uint8_t>>& messages)
{
    // One frame is held back until a different one arrives, because its repeat count belongs in
    // the lead byte, ahead of its other data. The dt is compared by its bits, so a step that
    // differs in the last bit starts a new frame.
    const uint32_t bits = std::bit_cast<uint32_t>(dt);
    // A frame with messages is never folded into the one before, since repeats are played back
    // without messages. The held frame itself may have some. Twenty equal frames become two lead
    // bytes, with 15 and 3 repeats.
    if (pending_ && messages.empty() && bits == pendingDt_ && input == pendingInput_ && repeats_ < kMaxRepeats) {
        ++repeats_;
        ++count_;
        return;
    }
    Flush();
    pending_ = true;
    pendingDt_ = bits;
    pendingInput_ = input;
    pendingMessages_ = messages;
    repeats_ = 0;
    ++count_;
}

void TFrameEncoder::Flush()
{
    // Makes a second call harmless: with nothing held back, nothing is written.
    if (!pending_)
        return;
    pending_ = false;
    uint8_t lead = uint8_t(repeats_ << kRepeatShift);
    const float dt = std::bit_cast<float>(pendingDt_);
    const uint32_t ms = WholeMillis(dt);
    // Both remembered steps start as zero bits, which no usable dt has, so the first frame writes
    // its step in full. For steps of 16, 17, 16 and 17 ms the first two are written as
    // milliseconds and the last two only as kDtOther.
    if (pendingDt_ == dts_[0]) {
        lead |= kDtSame;
    } else if (pendingDt_ == dts_[1]) {
        lead |= kDtOther;
        std::swap(dts_[0], dts_[1]);
    } else {
        lead |= ms != 0 ? kDtMillis : kDtRaw;
        // The step now in use is always in slot 0. A new one pushes out the older of the two, and
        // Next must do exactly the same.
        dts_[1] = dts_[0];
        dts_[0] = pendingDt_;
    }
    const bool inputChanged = pendingInput_ != input_;
    if (inputChanged)
        lead |= kInputFollows;
    if (!pendingMessages_.empty())
        lead |= kMessagesFollow;
    // Next reads in this order: lead byte, step, buttons, messages.
    out_.push_back(lead);
    if ((lead & kDtMask) == kDtMillis)
        AppendVarint(out_, ms);
    else if ((lead & kDtMask) == kDtRaw)
        AppendLE32(out_, pendingDt_);
    if (inputChanged) {
        for (uint8_t i = 0; i < bats_; ++i)
            out_.push_back(pendingInput_[i]);
        input_ = pendingInput_;
    }
    if (!pendingMessages_.empty()) {
        AppendVarint(out_, uint32_t(pendingMessages_.size()));
        for (const auto& m : pendingMessages_)
            PutMessage(m);
    }
}

const std::vector<uint8_t>& TFrameEncoder::Finish()
{
    // The last frames are still held back until this call. The reference is to the encoder's own
    // buffer, so it lasts no longer than the encoder, and a later Add may change what it shows.
    Flush();
    return out_;
}

// A received message, as its difference from the last message of the same
// size: its size, a mask of the bytes that changed (bit i of byte i / 8),
// then those bytes XOR the last ones. Writer and reader side by side.

void TFrameEncoder::PutMessage(const std::vector<uint8_t>& m)
{
    AppendVarint(out_, uint32_t(m.size()));
    // For a size not seen before, the comparison is with zeros, so the first message stores just
    // its nonzero bytes.
    std::vector<uint8_t>& last = lastMessage_[m.size()];
    last.resize(m.size(), 0);
    // The mask's place is kept as an index, not a pointer, because the push_back below may move
    // the buffer. For a 10-byte message with bytes 1 and 9 changed, the mask is 0x02 0x02 and two
    // XOR bytes follow it.
    const size_t maskAt = out_.size();
    out_.resize(out_.size() + (m.size() + 7) / 8, 0);
    for (size_t i = 0; i < m.size(); ++i) {
        const uint8_t x = uint8_t(m[i] ^ last[i]);
        if (x != 0) {
            out_[maskAt + i / 8] |= uint8_t(1u << (i % 8));
            out_.push_back(x);
        }
    }
    last = m;
}

bool TFrameCursor::ReadMessage(std::vector<uint8_t>& m)
{
    uint32_t size = 0;
    if (!ReadVarint(size))
        return false;
    // Also limits how many sizes lastMessage_ can hold and how large its entries get.
    if (size < 1 || size > kMatchSetupSize)
        return Fail("a message of " + std::to_string(size) + " bytes");
    const size_t maskSize = (size + 7) / 8;
    if (data_.size() - pos_ < maskSize)
        return Fail("it ends inside a message");
    const uint8_t* mask = data_.data() + pos_;
    pos_ += maskSize;
    // The spare high bits of the last mask byte must be zero. With 10 bytes the second mask byte
    // has two bits in use, so a value above 3 is refused.
    if (size % 8 != 0 && (mask[maskSize - 1] >> (size % 8)) != 0)
        return Fail("a message's mask names bytes beyond its end");
    std::vector<uint8_t>& last = lastMessage_[size];
    // Starts from zeros for a new size, as PutMessage does. The bytes are then changed in place,
    // so this entry becomes the message itself and the base for the next one.
    last.resize(size, 0);
    for (uint32_t k = 0; k < size; ++k) {
        if ((mask[k / 8] & (1u << (k % 8))) == 0)
            continue;
        if (pos_ >= data_.size())
            return Fail("it ends inside a message");
        last[k] = uint8_t(last[k] ^ data_[pos_++]);
    }
    m = last;
    return true;
}

bool TFrameCursor::Fail(const std::string& what)
{
    // index_ counts the frames delivered, which makes it the 0-based number of the frame being
    // read. Once error_ is set, Next refuses to go on, so state left half updated is not used.
    error_ = "corrupt frame data at frame " + std::to_string(index_) + ": " + what;
    return false;
}

bool TFrameCursor::ReadVarint(uint32_t& v)
{
    switch (GetVarint(data_, pos_, v)) {
    case TGet::Ok:
        return true;
    case TGet::Truncated:
        return Fail("it ends inside a number");
    case TGet::TooLarge:
        break;
    }
    return Fail("a number is too large");
}

bool TFrameCursor::Next(TReplayFrame& f)
{
    if (!error_.empty())
        return false;
    f.Messages.clear();
    // A repeat takes nothing from the data: it reuses the current step and buttons, and its
    // message list stays empty.
    if (repeats_ > 0) {
        --repeats_;
        f.Dt = std::bit_cast<float>(dts_[0]);
        f.Input = input_;
        ++index_;
        return true;
    }
    // The regular end of the data: false with Error() empty. The caller has to look at Error() to
    // tell it from a failure.
    if (pos_ >= data_.size())
        return false;
    const uint8_t lead = data_[pos_++];
    switch (lead & kDtMask) {
    case kDtSame:
        break;
    case kDtOther:
        std::swap(dts_[0], dts_[1]);
        break;
    case kDtMillis: {
        uint32_t ms = 0;
        if (!ReadVarint(ms))
            return false;
        if (ms < 1 || ms > 1999)
            return Fail("a step of " + std::to_string(ms) + " ms");
        dts_[1] = dts_[0];
        // Must stay the same expression as in WholeMillis, or the step would differ from the
        // recorded one in its last bits and the simulation could drift.
        dts_[0] = std::bit_cast<uint32_t>(static_cast<float>(ms / 1000.0));
        break;
    }
    // Two bits leave kDtRaw as the one remaining case.
    default: {
        if (data_.size() - pos_ < 4)
            return Fail("it ends inside a step");
        dts_[1] = dts_[0];
        dts_[0] = GetLE32(data_.data() + pos_);
        pos_ += 4;
        break;
    }
    }
    // Tested for all four forms of step. This catches a raw NaN, and also a first frame that asks
    // for a remembered step, when both are still zero.
    const float dt = std::bit_cast<float>(dts_[0]);
    if (!UsableDt(dt))
        return Fail("a step that is not between 0 and 2 seconds");
    if ((lead & kInputFollows) != 0) {
        if (data_.size() - pos_ < bats_)
            return Fail("it ends inside the buttons");
        for (uint8_t i = 0; i < bats_; ++i) {
            const uint8_t b = data_[pos_++];
            if ((b & ~ibAll) != 0)
                return Fail("unknown buttons");
            input_[i] = b;
        }
    }
    if ((lead & kMessagesFollow) != 0) {
        uint32_t n = 0;
        if (!ReadVarint(n))
            return false;
        if (n < 1 || n > kMaxReplayMessages)
            return Fail(std::to_string(n) + " messages in one frame");
        messages_.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            if (!ReadMessage(messages_[i]))
                return false;
        // The frame's list is filled only after all its messages were read, so a failure above
        // leaves it empty.
        for (uint32_t i = 0; i < n; ++i)
            f.Messages.emplace_back(messages_[i]);
    }
    // Set last, so that the frames it stands for come after this one, which carries the messages.
    repeats_ = lead >> kRepeatShift;
    f.Dt = dt;
    f.Input = input_;
    ++index_;
    return true;
}

// ---------------------------------------------------------------------------
// The file

uint32_t Crc32(std::span<const uint8_t> bytes)
{
    // The table is built on the first call and kept. Together with the inverted start and end
    // values this is the common reflected CRC-32: the text "123456789" gives 0xCBF43926.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : bytes)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void SealReplay(std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kMinimumSize)
        return;
    // Offset 10 lies behind the 8 bytes of magic and the 2 of version. The length has to be set
    // before the checksum, which covers it; only the last four bytes are left out of the sum.
    PutLE32(bytes.data() + 10, uint32_t(bytes.size()));
    const size_t body = bytes.size() - 4;
    PutLE32(bytes.data() + body, Crc32({bytes.data(), body}));
}

std::vector<uint8_t> EncodeReplay(const TReplay& r)
{
    TOut out;
    out.b.insert(out.b.end(), kMagic.begin(), kMagic.end());
    out.U16(kReplayVersion);
    out.U32(0);         // the length, sealed below
    TReplay fields = r; // the layout reads and writes through the same references
    ReplayLayout(out, fields);
    out.U32(0); // the checksum
    SealReplay(out.b);
    // The vector is a member of a local, so a plain return would copy it.
    return std::move(out.b);
}

bool DecodeReplay(std::span<const uint8_t> bytes, TReplay& r, std::string& error)
{
    if (bytes.size() < kMinimumSize) {
        error = "truncated (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) {
        error = "not a replay file";
        return false;
    }
    // Tested before length and checksum, so that a file of another format version is reported as
    // such and not as corrupt.
    const uint16_t version = GetLE16(bytes.data() + 8);
    if (version != kReplayVersion) {
        error = "replay format version " + std::to_string(version) + "; this game plays version " +
                std::to_string(kReplayVersion);
        return false;
    }
    const uint32_t stated = GetLE32(bytes.data() + 10);
    // A file shorter than it states was cut off; a longer one is reported below as corrupt. Either
    // way the length is settled before the checksum is computed.
    if (stated > bytes.size()) {
        error = "truncated (" + std::to_string(bytes.size()) + " of " + std::to_string(stated) + " bytes)";
        return false;
    }
    if (stated != bytes.size()) {
        error = "corrupt: " + std::to_string(bytes.size()) + " bytes where the file says " + std::to_string(stated);
        return false;
    }
    const size_t body = bytes.size() - 4;
    if (Crc32(bytes.first(body)) != GetLE32(bytes.data() + body)) {
        error = "corrupt: the checksum does not match";
        return false;
    }

    TReplay out;
    // The reader sees everything but the checksum and starts behind the prologue, at byte 14.
    TIn in{bytes.first(body), kPrologueSize, {}};
    ReplayLayout(in, out);
    if (!in.ok()) {
        error = in.error;
        return false;
    }
    // The fields must use up the body exactly, so extra bytes are refused even under a correct
    // checksum.
    if (in.pos != body) {
        error = "corrupt: " + std::to_string(body - in.pos) + " bytes after the last field";
        return false;
    }
    if (std::string e = CheckStart(out.Start); !e.empty()) {
        error = e;
        return false;
    }
    // Every frame is walked once here, so playback meets no surprise.
    TFrameCursor cursor(out.Frames, out.Start.LocalBats());
    TReplayFrame f;
    while (cursor.Next(f)) {
        // If 100 frames are stated and the data holds 5000, the walk stops at 101, which is enough
        // for the message below. A single byte can stand for 16 frames, so a full count could take
        // long.
        if (cursor.Index() > out.FrameCount)
            break; // more than stated: no need to count them all
    }
    // Comes before the count check, because malformed data also ends the walk early and its own
    // message says more.
    if (!cursor.Error().empty()) {
        error = cursor.Error();
        return false;
    }
    if (cursor.Index() != out.FrameCount) {
        error = "the frame count does not match (the file says " + std::to_string(out.FrameCount) +
                (cursor.Index() > out.FrameCount ? ", the data holds more)"
                                                 : ", the data holds " + std::to_string(cursor.Index()) + ")");
        return false;
    }
    // The reader accepts only rising frame numbers, so the last checkpoint speaks for the others.
    // Frames count from 0: with 600 frames, 599 is the highest allowed.
    if (!out.Checkpoints.empty() && out.Checkpoints.back().Frame >= out.FrameCount) {
        error = "corrupt: a checkpoint after the last frame";
        return false;
    }
    // The caller's replay is touched here for the first time, so after a failure it still holds
    // what it had.
    r = std::move(out);
    return true;
}

bool ReadReplayFile(const std::string& fileName, TReplay& r, std::string& error)
{
    std::vector<uint8_t> data;
    // The bytes are decoded only if the read was not refused. The other cases put a reason in
    // error and leave r alone.
    const TReadResult read = ReadRegularFile(fileName, kMaxReplayBytes, data);
    switch (read.Refusal) {
    case TReadRefusal::None:
        return DecodeReplay(data, r, error);
    case TReadRefusal::CannotOpen:
        error = std::string("cannot be opened (") + std::strerror(read.Errno) + ")";
        break;
    case TReadRefusal::NotRegular:
        error = "is not a regular file";
        break;
    case TReadRefusal::TooLarge:
        error = "larger than " + std::to_string(kMaxReplayBytes >> 20) + " MB (" + std::to_string(read.FileSize) +
                " bytes)";
        break;
    case TReadRefusal::ReadError:
        error = std::string("cannot be read (") + std::strerror(read.Errno) + ")";
        break;
    }
    return false;
}

} // namespace rkt2
