#pragma once
// Sound banks: the interchangeable samples of one match event (a hit, a border
// bounce, a point...). Each event plays one of its bank's samples at random so
// the same event does not always sound the same.
//
// A bank is described by a ".sb" list file in the court folder: one sample
// file name per line, relative to that folder. Every line is an entry, an
// empty one included (it names no file and stays silent); a single line break
// after the last name adds nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/Audio.h"

namespace rkt2 {

// Bounds that keep a hostile or broken list file cheap to load.
constexpr int32_t kMaxBankEntries = 256;           // entries per bank; further lines are ignored
constexpr int64_t kMaxBankListBytes = 1024 * 1024; // bytes of a ".sb" file read; the rest is ignored

// A loaded sample and its default attributes, freed with the entry.
class TSampleEntry {
  public:
    TSampleEntry() = default;
    explicit TSampleEntry(const std::string& fileName);
    ~TSampleEntry();
    TSampleEntry(TSampleEntry&& other) noexcept;
    TSampleEntry& operator=(TSampleEntry&& other) noexcept;
    TSampleEntry(const TSampleEntry&) = delete;
    TSampleEntry& operator=(const TSampleEntry&) = delete;

    TAudioHandle Handle() const { return handle_; } // 0 when loading failed (silent entry)
    TSampleInfo Info;                               // as the audio layer reported it at load

  private:
    TAudioHandle handle_ = 0;
};

class TSoundBank {
  public:
    // Chance := 100, then LoadList(folder, listFile).
    TSoundBank(const std::string& folder, const std::string& listFile);
    TSoundBank(const TSoundBank&) = delete;
    TSoundBank& operator=(const TSoundBank&) = delete;

    // Appends one entry per line of folder + listFile (see the note above).
    // A missing file adds nothing.
    void LoadList(const std::string& folder, const std::string& listFile);
    // Loads one sample (silent entry when it cannot be loaded) and appends it.
    void AddSample(const std::string& fileName);

    // Starts entry `index` when it exists.
    void Play(int32_t index);
    // With probability Chance %, plays an entry chosen uniformly at random.
    // Answers the chosen index, -1 when nothing was chosen.
    int32_t PlayRandom();
    // Default playback rate (Hz) of every entry; later plays use it.
    void SetFrequency(int32_t rate);
    // Default pan of every entry, -100 left .. 100 right; later plays use it.
    void SetPan(int32_t pan);

    int32_t Count() const { return int32_t(entries_.size()); }
    const TSampleEntry& Entry(int32_t index) const { return entries_.at(size_t(index)); }

    int32_t Chance = 100; // percent, 0..100: how often PlayRandom plays at all

  private:
    void Apply(TSampleEntry& e);
    std::vector<TSampleEntry> entries_;
};

// The banks of a match; owns them (and so their samples).
class TSoundBankList {
  public:
    // Creates a bank from folder + listFile, appends it and returns it; the
    // list keeps ownership, the pointer stays valid while the list lives.
    TSoundBank* AddBank(const std::string& folder, const std::string& listFile);
    int32_t Count() const { return int32_t(banks_.size()); }
    TSoundBank& Bank(int32_t index) const { return *banks_.at(size_t(index)); }
    void Clear() { banks_.clear(); }

  private:
    std::vector<std::unique_ptr<TSoundBank>> banks_;
};

// Splits the text of a ".sb" file into its entry names: lines separated by
// LF (a CR before it is dropped), a final line break adding no entry, at most
// kMaxBankEntries names. Windows folder separators become '/'.
std::vector<std::string> SplitBankList(std::string_view text);

} // namespace rkt2
