#pragma once
// Reading and writing whole files, written once for every reader of the game:
// a bounded read of a regular file that says why it refused, the line split of
// the text files the game reads, a descriptor holder, and the atomic write
// that settings and replays are saved with.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace rkt2 {

// Owns one file descriptor and closes it when it goes, so no path (an early
// return, a throwing allocation) leaks it.
class TUniqueFd {
  public:
    TUniqueFd() = default;
    explicit TUniqueFd(int fd) : fd_(fd) {}
    TUniqueFd(TUniqueFd&& other) noexcept : fd_(other.release()) {}
    TUniqueFd& operator=(TUniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;
    ~TUniqueFd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (if any) and holds `fd`.
    void reset(int fd = -1);
    // Closes now and answers whether the close succeeded (a write's last
    // error can show up only here).
    bool close();

  private:
    int fd_ = -1;
};

// Why a bounded read gave nothing.
enum class TReadRefusal : uint8_t {
    None,       // read
    CannotOpen, // missing, or not ours to read (Errno says which)
    NotRegular, // a folder, a pipe, a device: never a file's content
    TooLarge,   // larger than the caller's bound (FileSize says how large)
    ReadError,  // opened, but reading failed (Errno says why)
};

struct TReadResult {
    TReadRefusal Refusal = TReadRefusal::None;
    int Errno = 0;         // the system's reason for CannotOpen and ReadError
    uint64_t FileSize = 0; // the size the file system gave when it was opened
    explicit operator bool() const { return Refusal == TReadRefusal::None; }
};

// What a read does with a file larger than its bound.
enum class TOverBound : uint8_t {
    Refuse,   // TooLarge, nothing read
    TakeHead, // the first `bound` bytes, the rest unread
};

// Reads the regular file at `path` (no name resolution: callers pass the real
// path), at most `bound` bytes; `out` holds what was read, or nothing when
// refused. Opened non-blocking, so a pipe in a file's place is refused rather
// than waited on; a link is followed to what it names. A file that grows
// while it is read still gives no more than `bound` bytes.
TReadResult ReadRegularFile(const std::string& path, size_t bound, std::vector<uint8_t>& out,
                            TOverBound over = TOverBound::Refuse);
TReadResult ReadRegularFile(const std::string& path, size_t bound, std::string& out,
                            TOverBound over = TOverBound::Refuse);

// The lines of a text file: split at LF, a CR before it dropped (files from
// other systems read the same), a last line without its break counted, a
// final break starting no line. At most `maxLines` are returned.
std::vector<std::string_view> SplitLines(std::string_view text, size_t maxLines = SIZE_MAX);

// Raised when a file cannot be written: "Unable to write to <path>".
class EFileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes the data to a new file beside fileName and renames it over it, so a
// reader sees the old file or the new one, never half of one. Temporary files
// that earlier saves of the same file left behind (killed before the rename)
// and that have not changed for a minute are removed first. Raises
// EFileWriteError("Unable to write to " + fileName).
void WriteFileAtomically(const std::string& fileName, std::string_view data);

// Removes from `folder` what saves by WriteFileAtomically left behind when
// they were killed before their rename: regular files named "." + target +
// "." + six letters or digits, for the targets `isTarget` accepts, untouched
// for a minute (a younger one may be another process's save in progress).
// Best effort: a leftover that cannot go is left.
void RemoveStaleTemporaries(const std::string& folder, const std::function<bool(std::string_view)>& isTarget);

} // namespace rkt2
