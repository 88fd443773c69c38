#pragma once
// An output file that is either what it was or wholly the new one: the bytes go to a temporary
// file in the target's folder, which is renamed over the target once complete. A link is
// followed to the file it names, which is replaced and keeps its mode; a device, FIFO or
// other file that is not a regular one is written in place. A failure, or a stop by an
// interrupt or termination signal, leaves the target untouched and removes the temporary
// file. The temporary file's lock is held while it is ours, so that one a kill leaves is
// removed by the next write beside the same target.
#include <string>

#include "platform/win32/temp_names.h"

class COutputFile {
public:
    explicit COutputFile(std::string target);
    ~COutputFile(); // removes the temporary file unless it was committed
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Makes the temporary file; false with Error() set.
    bool Create();
    // Where a writer of its own may write the new file's bytes (after Create).
    const std::string& TemporaryPath() const { return m_temporary.Path(); }
    // Writes bytes into the temporary file, to the disk; false with Error() set.
    bool Write(const std::string& bytes);
    // Renames the temporary file over the target, or copies it into a target written in
    // place; false with Error() set.
    bool Commit();

    // "cannot write TARGET: the system's reason".
    const std::string& Error() const { return m_error; }

private:
    bool Failed(int error, const std::string& where = "");
    void Discard();
    bool CopyInPlace();

    std::string m_target; // as given, for messages
    std::string m_final;  // where its links lead
    win32::OwnedTempFile m_temporary;
    int m_inPlace = -1; // the target open for writing, when it is not a regular file
    std::string m_error;
    int m_mode = 0;
};
