#pragma once
// An output file that is either what it was or wholly the new one: the bytes go to a temporary
// file in the target's folder, which is renamed over the target once complete. A failure, or
// a stop by an interrupt or termination signal, leaves the target untouched and removes the
// temporary file.
#include <string>

class COutputFile {
public:
    explicit COutputFile(std::string target);
    ~COutputFile(); // removes the temporary file unless it was committed
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Makes the temporary file; false with Error() set.
    bool Create();
    // Where a writer of its own may write the new file's bytes (after Create).
    const std::string& TemporaryPath() const { return m_temporary; }
    // Writes bytes into the temporary file, to the disk; false with Error() set.
    bool Write(const std::string& bytes);
    // Renames the temporary file over the target; false with Error() set.
    bool Commit();

    // "cannot write TARGET: the system's reason".
    const std::string& Error() const { return m_error; }

private:
    bool Failed(int error);
    void Discard();

    std::string m_target;
    std::string m_temporary;
    std::string m_error;
    int m_mode = 0;
};
