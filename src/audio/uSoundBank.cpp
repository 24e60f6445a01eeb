#include "audio/uSoundBank.h"

#include <algorithm>
#include <string_view>

#include "app/DirTravel.h"
#include "app/FileIo.h"
#include "app/Random.h"

namespace rkt2 {

TSampleEntry::TSampleEntry(const std::string& fileName) : handle_(SampleLoad(fileName))
{
    SampleGetInfo(handle_, Info);
}

TSampleEntry::~TSampleEntry()
{
    SampleFree(handle_);
}

TSampleEntry::TSampleEntry(TSampleEntry&& other) noexcept : Info(other.Info), handle_(other.handle_)
{
    other.handle_ = 0;
}

TSampleEntry& TSampleEntry::operator=(TSampleEntry&& other) noexcept
{
    if (this != &other) {
        SampleFree(handle_);
        handle_ = other.handle_;
        Info = other.Info;
        other.handle_ = 0;
    }
    return *this;
}

std::vector<std::string> SplitBankList(std::string_view text)
{
    std::vector<std::string> names;
    for (const std::string_view line : SplitLines(text, size_t(kMaxBankEntries))) {
        std::string name(line);
        std::replace(name.begin(), name.end(), '\\', '/');
        names.push_back(std::move(name));
    }
    return names;
}

TSoundBank::TSoundBank(const std::string& folder, const std::string& listFile)
{
    LoadList(folder, listFile);
}

void TSoundBank::LoadList(const std::string& folder, const std::string& listFile)
{
    // As much as the file holds, up to the bound: a list is a few hundred
    // bytes, and a buffer of the whole bound would be touched for nothing.
    std::string text;
    if (!ReadRegularFile(ResolvePath(folder + listFile), size_t(kMaxBankListBytes), text, TOverBound::TakeHead))
        return;
    for (const std::string& name : SplitBankList(text)) {
        if (Count() >= kMaxBankEntries)
            break;
        AddSample(folder + name);
    }
}

void TSoundBank::AddSample(const std::string& fileName)
{
    if (Count() >= kMaxBankEntries)
        return;
    entries_.emplace_back(fileName);
}

void TSoundBank::Play(int32_t index)
{
    if (index >= 0 && index < Count())
        SamplePlay(entries_[size_t(index)].Handle());
}

int32_t TSoundBank::PlayRandom()
{
    if (Count() == 0)
        return -1;
    // Two draws, chance first, even at 100 %: a seeded match draws the same
    // sequence whatever the banks hold.
    if (Random(100) >= Chance)
        return -1;
    const int32_t index = Random(Count());
    Play(index);
    return index;
}

void TSoundBank::Apply(TSampleEntry& e)
{
    SampleSetInfo(e.Handle(), e.Info);
    SampleGetInfo(e.Handle(), e.Info); // keep what the audio layer made of it (clamping)
}

void TSoundBank::SetFrequency(int32_t rate)
{
    for (TSampleEntry& e : entries_) {
        e.Info.Rate = rate;
        Apply(e);
    }
}

void TSoundBank::SetPan(int32_t pan)
{
    for (TSampleEntry& e : entries_) {
        e.Info.Pan = pan;
        Apply(e);
    }
}

TSoundBank* TSoundBankList::AddBank(const std::string& folder, const std::string& listFile)
{
    banks_.push_back(std::make_unique<TSoundBank>(folder, listFile));
    return banks_.back().get();
}

} // namespace rkt2
