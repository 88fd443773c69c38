#pragma once
// An IStream over a file, for reading, as a host hands a filter the file it opened: Read from
// the stream's position, Seek, Stat with the file's size (and its path unless STATFLAG_NONAME),
// Clone with a position of its own. The file is opened once, when the stream is made, and
// nothing of it is read ahead or kept. A file that cannot seek (a FIFO, a character device, a
// socket) is read once from its start: a seek that would move the stream fails, Stat tells no
// size (0) and Clone fails. Write and SetSize answer E_ACCESSDENIED.
#include "platform/com/Stream.h"

// The file at path (UTF-8), opened for reading; the open of a FIFO waits for its writer. A
// missing file: HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); a folder or a file not to be read:
// E_ACCESSDENIED; E_INVALIDARG for a null argument. On every failure errno keeps the system's
// reason.
HRESULT CreateStreamOnFile(const char* path, IStream** stream);
