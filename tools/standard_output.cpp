#include "tools/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// errno of the first failed flush; -1 when a write failed and its reason was lost.
int gFirstError = 0;

void keepError(int error)
{
    if (gFirstError == 0)
        gFirstError = error ? error : -1;
}

} // namespace

void FlushStandardOutput()
{
    errno = 0;
    if (std::fflush(stdout) != 0)
        keepError(errno);
}

int FinishStandardOutput(const char* program, int status)
{
    FlushStandardOutput();
    // A write that failed in a flush of stdio's own leaves only the error flag.
    if (std::ferror(stdout))
        keepError(0);
    errno = 0;
    // A closed standard output is an error only when something was to be written to it.
    if (std::fclose(stdout) != 0 && errno != EBADF)
        keepError(errno);
    if (gFirstError == 0)
        return status;
    if (gFirstError > 0)
        std::fprintf(stderr, "%s: cannot write standard output: %s\n", program, std::strerror(gFirstError));
    else
        std::fprintf(stderr, "%s: cannot write standard output\n", program);
    return 1;
}
