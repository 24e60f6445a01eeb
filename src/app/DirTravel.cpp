// Case-insensitive file names on a case-sensitive file system.
//
// ResolvePath walks the path one component at a time: a component that exists
// as written is taken as it is; otherwise the folder is read once and the first
// entry (in byte order) equal to it without regard to ASCII case is taken.
// Listings are sorted (case-insensitively, then by bytes) so the menu shows the
// same order on every machine; the original left that order to the platform.

#include "DirTravel.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "utils.h"

namespace rkt2 {

namespace {

// Case-insensitive order with the bytes as a tie-break: deterministic and
// natural to read.
bool LessForListing(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto cb = static_cast<unsigned char>(LowerAscii(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

struct TDirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using TDirPtr = std::unique_ptr<DIR, TDirCloser>;

TDirPtr OpenDir(const std::string& folder)
{
    return TDirPtr(opendir(folder.empty() ? "." : folder.c_str()));
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// True when the entry `name` of `folder` (a prefix ending with '/' or empty)
// is a folder; symbolic links are followed.
bool EntryIsDirectory(const std::string& folder, const dirent* e)
{
#ifdef _DIRENT_HAVE_D_TYPE
    if (e->d_type == DT_DIR)
        return true;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
        return false;
#endif
    return IsDirectory(folder + e->d_name);
}

// '*' any run of characters, '?' exactly one; ASCII case ignored. Greedy with
// one back-track point: linear in practice, at worst name × mask.
bool WildcardMatch(std::string_view name, std::string_view mask)
{
    size_t n = 0, m = 0;
    size_t starM = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || LowerAscii(mask[m]) == LowerAscii(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            starM = m++;
            starN = n;
        } else if (starM != std::string_view::npos) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// The platform's masks also take a name without an extension for "name.*"
// ("*.*" lists every file, "readme.*" finds "README").
bool MaskMatches(std::string_view name, std::string_view mask)
{
    if (WildcardMatch(name, mask))
        return true;
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos)
        return WildcardMatch(name, mask.substr(0, mask.size() - 2));
    return false;
}

std::string WithSlash(const std::string& folder)
{
    if (!folder.empty() && folder.back() != '/')
        return folder + '/';
    return folder;
}

// The names in the folder `real` (resolved, with a trailing '/') that `keep`
// accepts, in listing order; none when the folder cannot be read.
template <class Keep> TStringList SortedEntries(const std::string& real, Keep keep)
{
    TStringList found;
    TDirPtr dir = OpenDir(real);
    if (!dir)
        return found;
    while (const dirent* e = readdir(dir.get())) {
        const std::string_view name(e->d_name);
        if (keep(name, e))
            found.emplace_back(name);
    }
    std::sort(found.begin(), found.end(), LessForListing);
    return found;
}

} // namespace

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    return IsDirectory(path);
}

std::string ResolvePath(const std::string& path)
{
    if (path.empty())
        return path;

    std::string resolved;
    size_t pos = 0;
    if (path[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        const bool last = end == std::string::npos;
        if (last)
            end = path.size();
        const std::string_view comp(path.data() + pos, end - pos);
        const bool needFolder = !last; // more components, or a trailing '/', follow
        pos = last ? path.size() : end + 1;

        if (comp.empty() || comp == "." || comp == "..") {
            resolved.append(comp);
        } else {
            const std::string exact = resolved + std::string(comp);
            if (needFolder ? IsDirectory(exact) : Exists(exact)) {
                resolved = exact;
            } else {
                // One pass over the folder; among several spellings the first
                // in byte order wins, so the answer does not depend on readdir.
                TDirPtr dir = OpenDir(resolved);
                if (!dir)
                    return path;
                std::string best;
                while (const dirent* e = readdir(dir.get())) {
                    const std::string_view name(e->d_name);
                    if (!SameText(name, comp) || (!best.empty() && name >= best))
                        continue;
                    if (needFolder && !EntryIsDirectory(resolved, e))
                        continue;
                    best = name;
                }
                if (best.empty())
                    return path;
                resolved += best;
            }
        }
        if (!last)
            resolved += '/';
    }
    return resolved;
}

bool PathExists(const std::string& path)
{
    return !path.empty() && Exists(ResolvePath(path));
}

void ListFiles(const std::string& folder, const std::string& mask, TStringList& list, bool withPath)
{
    const std::string prefix = WithSlash(folder);
    const std::string real = WithSlash(ResolvePath(folder));
    TStringList found = SortedEntries(real, [&](std::string_view name, const dirent* e) {
        // A folder never counts as a file (the original listed a folder with
        // an extra attribute such as read-only as a file; Linux has no such
        // attributes). "." and ".." are folders too.
        return MaskMatches(name, mask) && !EntryIsDirectory(real, e);
    });
    for (auto& name : found)
        list.push_back(withPath ? prefix + name : std::move(name));
}

void ListFolders(const std::string& folder, TStringList& list)
{
    const std::string real = WithSlash(ResolvePath(folder));
    TStringList found = SortedEntries(real, [&](std::string_view name, const dirent* e) {
        return name != "." && name != ".." && EntryIsDirectory(real, e);
    });
    for (auto& name : found)
        list.push_back(std::move(name));
}

std::string LowerExt(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    const size_t slash = fileName.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = fileName.substr(dot);
    for (char& c : ext)
        c = LowerAscii(c);
    return ext;
}

} // namespace rkt2
