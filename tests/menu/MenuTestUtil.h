#pragma once
// Helpers of the menu tests: a temporary program folder whose data folders the
// menu reads (the shipped pictures, and courts, setups, music and the message
// file of the test's own), with the user settings and data folders pointed
// there for one test and restored afterwards.

#include <filesystem>
#include <fstream>
#include <string>

#include "app/Random.h"
#include "app/uConsts.h"
#include "app/uSettings.h"
#include "support/TempFolder.h"

namespace rkt2::test {

inline const std::string& ShippedData()
{
    static const std::string data = std::string(RKT2_SOURCE_DIR) + "/data";
    return data;
}

inline void WriteFile(const std::string& file, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class TMenuWorld {
  public:
    enum TData {
        Fixture, // the shipped pictures; no courts, setups, music or message file until a test writes them
        Shipped, // the whole shipped data folder
    };

    explicit TMenuWorld(TData data = Fixture)
    {
        namespace fs = std::filesystem;
        oldProgram_ = ProgramPath;
        oldSettings_ = Settings;
        InitPaths(dir_.Path());
        if (data == Shipped) {
            fs::create_directory_symlink(ShippedData(), dir_ / "Data");
        } else {
            fs::create_directories(MenuPath);
            for (const auto& e : fs::directory_iterator(ShippedData() + "/Menu"))
                if (e.path().filename() != "menu_motd.txt")
                    fs::create_symlink(e.path(), MenuPath + e.path().filename().string());
        }
        Settings = TSettings{};
    }
    ~TMenuWorld()
    {
        Settings = oldSettings_;
        if (oldProgram_.empty())
            ProgramPath = DataPath = CourtsPath = ConfigsPath = MenuPath = "";
        else
            InitPaths(oldProgram_);
    }
    TMenuWorld(const TMenuWorld&) = delete;
    TMenuWorld& operator=(const TMenuWorld&) = delete;

    // A court folder with a "Court.ini" holding `graphics` in its section Graphics.
    void WriteCourt(const std::string& name, const std::string& graphics = "")
    {
        WriteFile(CourtsPath + name + "/Court.ini", "[Graphics]\n" + graphics + "\n[Sound]\nMusicVolume=40\n");
    }
    void WriteConfig(const std::string& name) { WriteFile(ConfigsPath + name + ".ini", "[GameConfig]\n"); }
    void WriteMotd(const std::string& text) { WriteFile(MenuPath + "menu_motd.txt", text); }
    std::string MusicFolder() const { return DataPath + "Music/"; }

    // The settings as the file in the program folder holds them now.
    TSettings SavedSettings() const
    {
        TSettings s;
        LoadSettings(SettingsFileName(), s);
        return s;
    }

    const TTempFolder& Dir() const { return dir_; }

  private:
    TTempFolder dir_{"menu"};
    std::string oldProgram_;
    TSettings oldSettings_;
};

// A seed with which the menu's message draw picks line `index` of `count`
// (the built-in line is 0).
inline uint64_t SeedPickingMessage(int32_t index, int32_t count)
{
    for (uint64_t seed = 1;; ++seed) {
        RandSeed(seed);
        if (Random(65535) % count == index)
            return seed;
    }
}

} // namespace rkt2::test
