#pragma once
// Standard output checked as the tools end: output lost to a full disk, a closed descriptor
// or any other write error is a failure, told on stderr, never a silent success.
#include <string>

// Flushes standard output, keeping the reason of its first write error for
// FinishStandardOutput; what is written to stderr next then follows the output before it.
void FlushStandardOutput();

// Flushes and closes standard output: status when all of it was written, else 1 with
// "program: cannot write standard output: reason" on stderr.
int FinishStandardOutput(const char* program, int status);
