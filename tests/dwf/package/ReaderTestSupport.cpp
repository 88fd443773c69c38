/*
 * Inspects folders and paths through POSIX calls; lstat looks at a symbolic link itself, so even a
 * dangling link counts as existing.
 */
#include "tests/dwf/package/ReaderTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>

namespace readertest {

// A folder that cannot be opened gives an empty list, just like an empty folder. The names come in
// readdir order, unsorted.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return names;
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    closedir(dir);
    return names;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

int modeOf(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

} // namespace readertest
