#pragma once
// Folder listings and the one path resolver through which the game opens files.
// Linux file systems are case-sensitive; the game's data and the players' own
// files are not, so every name is matched without regard to case.

#include <string>
#include <vector>

namespace rkt2 {

using TStringList = std::vector<std::string>;

// Returns the existing path whose components match `path` without regard to
// case ("Data/Courts/classic/court.ini" finds ".../Classic/Court.ini").
// When an exact match exists it is preferred. When nothing matches, the
// path is returned unchanged (so opening it fails in the usual way).
std::string ResolvePath(const std::string& path);

// True when ResolvePath finds an existing file or folder.
bool PathExists(const std::string& path);

// True for a regular file (after symbolic links). Every reader asks first:
// folders, devices and pipes open like files but crash decoders or wait
// forever for a writer; to the game they are missing files.
bool IsRegularFile(const std::string& path);

// True for a folder (after symbolic links).
bool IsFolder(const std::string& path);

// Appends the names of entries of `folder` matching `mask` ('*' and '?',
// case-insensitive) that are not plain folders. withPath prefixes folder + '/'.
void ListFiles(const std::string& folder, const std::string& mask, TStringList& list, bool withPath);

// Appends the names of the sub-folders of `folder` (without "." and "..").
void ListFolders(const std::string& folder, TStringList& list);

// Lower-case extension with its dot (".jpg"), or "" when there is none.
std::string LowerExt(const std::string& fileName);

} // namespace rkt2
