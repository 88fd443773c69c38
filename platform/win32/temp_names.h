#pragma once
// Temporary names and folders. The user's temporary folder is $TMPDIR when it is set and not
// empty, else /tmp.
#include <string>

#include "platform/com/ComTypes.h"

namespace win32 {

// The user's temporary folder, without a trailing separator.
std::string UserTempFolder();

// The user's temporary folder with a trailing "/", copied into buffer with its terminating 0
// when it fits. Answers the length without the 0, or the size needed (0 included) when
// buffer is too small.
DWORD GetTempPathA(DWORD size, char* buffer);

// Makes a new folder, readable by its owner only (mode 0700), under the user's temporary
// folder, named prefix plus a unique suffix; the prefix may hold no separator. Its path, or ""
// on failure.
std::string CreatePrivateTempFolder(const char* prefix);

// Makes a new empty file, readable and writable by its owner only (mode 0600), under the
// user's temporary folder, named prefix plus a unique part plus suffix (suffix may be empty,
// e.g. ".w2d"); neither may hold a separator. The file is created exclusively, so no other
// file or link is ever opened in its place. Its path, or "" on failure.
std::string CreateTempFile(const char* prefix, const char* suffix);

// Owners' locks. Beside a temporary file or folder of ours lies "<its path>.lock", locked
// while its owner lives: an item whose lock can be taken belongs to an owner that is gone.
// An item without a lock is not ours to judge and stays (other programs share the prefixes).
// An owner takes its lock before it makes its item and removes its item before its lock, so
// that whatever a kill leaves behind carries a lock that the next sweep can take.
constexpr char kTempLockSuffix[] = ".lock";

// The lock file at path, locked: made anew when create (it must not exist yet), else an
// existing regular file of this user, links not followed. Its descriptor, or -1 when there is
// none or another holds it.
int TakeTempLock(const std::string& lockPath, bool create);

enum class TempItemKind { File, Folder };

// Makes, under folder, an item named prefix, six characters, suffix: first its lock, taken,
// then the item, exclusively (a file of mode 0600 or a folder of mode 0700); neither part may
// hold a separator. The lock's descriptor with itemPath set, or -1 with errno set.
int CreateLockedTempItem(const std::string& folder, const char* prefix, const char* suffix, TempItemKind kind,
                         std::string& itemPath);

// Removes one abandoned item, given the folder it lies in and its name.
using TempItemRemover = void (*)(int folder, const char* name);

// Under folder, every item named prefix, six characters, suffix whose lock can be taken and
// is still the file at its name is handed to remove; its lock file is deleted once the item
// is gone, also when it was gone before.
void RemoveAbandonedTempItems(const std::string& folder, const char* prefix, const char* suffix,
                              TempItemRemover remove);

// The steps of an owner between which a kill may come. A test may have a hook called at each.
enum class TempStep { LockMade, LockTaken, ItemMade, ItemRemoved, LockRemoved };
using TempStepHook = void (*)(TempStep);
void SetTempStepHook(TempStepHook hook);

// A temporary file made by CreateLockedTempItem, with its lock held while this object owns
// it; the files of owners that are gone, of the same folder, prefix and suffix, are removed
// when one is made.
class OwnedTempFile {
public:
    OwnedTempFile() = default;
    ~OwnedTempFile() { Remove(); }
    OwnedTempFile(const OwnedTempFile&) = delete;
    OwnedTempFile& operator=(const OwnedTempFile&) = delete;

    // Removes the file held, then makes a new one under the user's temporary folder; its
    // path, or "" on failure.
    const std::string& Create(const char* prefix, const char* suffix, bool removeAbandoned = true);
    // The same under folder; on failure errno says why.
    const std::string& CreateIn(const std::string& folder, const char* prefix, const char* suffix,
                                bool removeAbandoned = true);
    // Deletes the file, or finds it gone (renamed away), then its lock.
    void Remove();
    const std::string& Path() const { return m_path; }
    std::string LockPath() const { return m_path + kTempLockSuffix; }

private:
    std::string m_path;
    int m_lock = -1;
};

} // namespace win32
