// ResolvePath, PathExists, ListFiles, ListFolders and LowerExt on real
// temporary folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/DirTravel.h"
#include "support/TempFolder.h"

namespace rkt2 {
namespace {

namespace fs = std::filesystem;

// Creates the file with one byte, or empties and rewrites one that exists. Its folder must be
// there already, since a failed open is not reported.
void Touch(const std::string& path)
{
    // The unnamed stream closes at the end of the statement, so the file is complete when Touch
    // returns.
    std::ofstream(path) << "x";
}

// Data/Courts/Classic/{Court.ini, frame_UpperLeft.bmp}, Data/Courts/Grass/,
// Data/Configs/{normal.ini, Fast.INI, readme.txt, sub.ini/, link.ini -> normal.ini,
// dirlink.ini -> sub.ini/}, README, Both.txt, both.txt, X (file), x/y.
class DirTravelTest : public ::testing::Test {
  protected:
    // Needs a file system that tells case apart: Both.txt and both.txt, and the file X and the
    // folder x, live side by side.
    void SetUp() override
    {
        // Dir() ends in '/', so names are simply appended.
        const std::string r = tmp.Dir();
        fs::create_directories(r + "Data/Courts/Classic");
        fs::create_directories(r + "Data/Courts/Grass");
        fs::create_directories(r + "Data/Configs/sub.ini");
        Touch(r + "Data/Courts/Classic/Court.ini");
        Touch(r + "Data/Courts/Classic/frame_UpperLeft.bmp");
        Touch(r + "Data/Configs/normal.ini");
        Touch(r + "Data/Configs/Fast.INI");
        Touch(r + "Data/Configs/readme.txt");
        // A relative link target counts from the link's own folder, so this one points at
        // Data/Configs/normal.ini.
        fs::create_symlink("normal.ini", r + "Data/Configs/link.ini");
        fs::create_directory_symlink("sub.ini", r + "Data/Configs/dirlink.ini");
        Touch(r + "README");
        Touch(r + "Both.txt");
        Touch(r + "both.txt");
        Touch(r + "X");
        fs::create_directories(r + "x");
        Touch(r + "x/y");
    }
    // gtest builds a new fixture for each test, so each has a TTempFolder of its own.
    test::TTempFolder tmp{"dirtravel"};
};

// A partial match is not kept: in data/courts/classic/missing.ini the folders exist under other
// spellings, yet the text comes back as given.
TEST_F(DirTravelTest, ResolvePathMatchesWithoutRegardToCase)
{
    const std::string r = tmp.Dir();
    struct TCase {
        std::string in;
        std::string expected;
    };
    const TCase cases[] = {
        {.in = "Data/Courts/classic/court.ini", .expected = "Data/Courts/Classic/Court.ini"},
        {.in = "Data/Courts/Classic/Court.ini", .expected = "Data/Courts/Classic/Court.ini"},
        {.in = "data/courts/CLASSIC/Court.INI", .expected = "Data/Courts/Classic/Court.ini"},
        {.in = "Data/Courts/Classic/frame_upperleft.bmp", .expected = "Data/Courts/Classic/frame_UpperLeft.bmp"},
        {.in = "data/courts/", .expected = "Data/Courts/"}, // a trailing '/' is kept
        {.in = "data//courts", .expected = "Data//Courts"}, // so is a doubled one
        {.in = "data/./courts/../configs/NORMAL.ini", .expected = "Data/./Courts/../Configs/normal.ini"},
        // An exact match is preferred; otherwise the first spelling in byte order.
        {.in = "both.txt", .expected = "both.txt"},
        {.in = "Both.txt", .expected = "Both.txt"},
        {.in = "BOTH.TXT", .expected = "Both.txt"},
        // A folder is needed in the middle of a path: "X" is a file, "x" the folder.
        {.in = "X/Y", .expected = "x/y"},
        {.in = "X", .expected = "X"},
        // Nothing matches: the path comes back unchanged.
        {.in = "data/courts/classic/missing.ini", .expected = "data/courts/classic/missing.ini"},
        {.in = "Data/Configs/normal.ini/x", .expected = "Data/Configs/normal.ini/x"},
        {.in = "nowhere/court.ini", .expected = "nowhere/court.ini"},
    };
    // The temporary folder's own path is in front on both sides, so it has to come back unchanged
    // too.
    for (const auto& c : cases)
        EXPECT_EQ(ResolvePath(r + c.in), r + c.expected) << c.in;
    // An empty path stays empty; it does not turn into "." or "/".
    EXPECT_EQ(ResolvePath(""), "");
}

TEST_F(DirTravelTest, ResolvePathOfARelativePath)
{
    // The working folder belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const fs::path old = fs::current_path();
    fs::current_path(tmp.Dir());
    // EXPECT rather than ASSERT from here on: a failed check carries on to the line that restores
    // the folder.
    EXPECT_EQ(ResolvePath("data/COURTS/classic/court.ini"), "Data/Courts/Classic/Court.ini");
    EXPECT_EQ(ResolvePath("./readme"), "./README");
    EXPECT_EQ(ResolvePath("missing"), "missing");
    TStringList list;
    // An empty folder means the working folder, and asking for the path adds nothing in front:
    // README, not /README.
    ListFiles("", "read*", list, true);
    EXPECT_EQ(list, TStringList({"README"}));
    fs::current_path(old);
}

TEST_F(DirTravelTest, PathExists)
{
    const std::string r = tmp.Dir();
    EXPECT_TRUE(PathExists(r + "data/courts/classic/COURT.INI"));
    EXPECT_TRUE(PathExists(r + "DATA/COURTS"));
    // A folder passes with or without a final '/'; a file does not, so README/ is refused below.
    EXPECT_TRUE(PathExists(r + "DATA/COURTS/"));
    EXPECT_FALSE(PathExists(r + "Data/Courts/Classic/missing.ini"));
    EXPECT_FALSE(PathExists(r + "README/"));
    EXPECT_FALSE(PathExists(""));
}

// Masks ignore case both ways: *.ini finds Fast.INI, and NORMAL.INI finds normal.ini.
TEST_F(DirTravelTest, ListFilesTable)
{
    const std::string r = tmp.Dir();
    const std::string configs = r + "Data/Configs";
    struct TCase {
        std::string folder;
        std::string mask;
        // When set, names are listed behind the folder text, with a single '/' between them even
        // if the folder already ends in one.
        bool withPath;
        TStringList expected;
    };
    // Sorted without regard to case; a folder (also "sub.ini/" and the link
    // to it) is never listed as a file; a link to a file is.
    const TCase cases[] = {
        {configs, "*.ini", false, {"Fast.INI", "link.ini", "normal.ini"}},
        {configs + "/", "*.ini", false, {"Fast.INI", "link.ini", "normal.ini"}},
        {configs, "*.INI", false, {"Fast.INI", "link.ini", "normal.ini"}},
        {configs, "*.*", false, {"Fast.INI", "link.ini", "normal.ini", "readme.txt"}},
        {configs, "*", false, {"Fast.INI", "link.ini", "normal.ini", "readme.txt"}},
        {configs, "?ast.*", false, {"Fast.INI"}},
        {configs, "NORMAL.INI", false, {"normal.ini"}},
        {configs, "n?rmal.i*", false, {"normal.ini"}},
        {configs, "*.txt", true, {configs + "/readme.txt"}},
        {configs + "/", "*.txt", true, {configs + "/readme.txt"}},
        {r + "data/CONFIGS", "*.txt", true, {r + "data/CONFIGS/readme.txt"}}, // the folder as given
        {configs, "*.bmp", false, {}},
        {r, "readme.*", false, {"README"}}, // "name.*" also finds a name without extension
        {r + "x", "*", false, {"y"}},
        {r + "Data/Courts", "*", false, {}}, // only folders there
        {r + "missing", "*", false, {}},
    };
    for (const auto& c : cases) {
        // A new list per row, because ListFiles adds to what it is given.
        TStringList list;
        ListFiles(c.folder, c.mask, list, c.withPath);
        EXPECT_EQ(list, c.expected) << c.folder << " " << c.mask;
    }
}

TEST_F(DirTravelTest, ListFilesAppendsWithoutClearing)
{
    TStringList list{"first"};
    ListFiles(tmp.Dir() + "Data/Configs", "*.txt", list, false);
    // A missing folder adds nothing and leaves the earlier entries alone.
    ListFiles(tmp.Dir() + "nowhere", "*.*", list, false);
    EXPECT_EQ(list, TStringList({"first", "readme.txt"}));
}

TEST_F(DirTravelTest, ListFoldersTable)
{
    const std::string r = tmp.Dir();
    struct TCase {
        std::string folder;
        TStringList expected;
    };
    const TCase cases[] = {
        {r + "Data/Courts/", {"Classic", "Grass"}},
        {r + "Data/Courts", {"Classic", "Grass"}},
        {r + "data/courts", {"Classic", "Grass"}},
        {r + "Data/Configs", {"dirlink.ini", "sub.ini"}}, // a link to a folder is a folder
        {r + "Data/Courts/Classic", {}},
        {r + "missing", {}},
    };
    for (const auto& c : cases) {
        // The seeded entry shows that ListFolders appends, and that it clears nothing when it
        // finds no folder.
        TStringList list{"keep"};
        ListFolders(c.folder, list);
        TStringList expected{"keep"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(list, expected) << c.folder;
    }
}

// The last dot of the file name counts and stays in the result: a.b.Bmp gives .bmp, and "foo."
// gives a bare dot. A dot in a folder name starts no extension, so dir.x/file gives nothing.
TEST(LowerExt, Table)
{
    struct TCase {
        std::string name;
        std::string expected;
    };
    const TCase cases[] = {
        {"back.JPG", ".jpg"}, {"Data/Courts/a.b.Bmp", ".bmp"}, {"file", ""}, {"dir.x/file", ""}, {".bashrc", ".bashrc"},
        {"foo.", "."},        {"music/Track.Mp3", ".mp3"},     {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LowerExt(c.name), c.expected) << c.name;
}

} // namespace
} // namespace rkt2
