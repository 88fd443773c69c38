#pragma once
// What a filter object keeps while it saves a document: the export target on its temporary
// package, the host's output stream, and the colour options, which carry over to the next
// document saved through the same object when its descriptor does not name them.
#include <string>

#include "platform/com/Stream.h"
#include "platform/win32/temp_names.h"

class CDWFExport;

// Copies the file at path into stream in pieces of 2,048 bytes, the last one short (empty when
// the file is a whole number of pieces). E_FAIL when the file cannot be read or a write fails
// or takes less than it was given.
HRESULT TsCopyFileToStream(const std::string& path, IStream* stream);

struct CTsFilterSaveState {
    CTsFilterSaveState() = default;
    // A document never closed takes its target and temporary package with it.
    ~CTsFilterSaveState();
    CTsFilterSaveState(const CTsFilterSaveState&) = delete;
    CTsFilterSaveState& operator=(const CTsFilterSaveState&) = delete;

    // Destroys the target and deletes the temporary package, if any.
    void DiscardDocument();

    CDWFExport* target = nullptr;
    std::string packagePath;
    // Locked while the document is open, so that a save killed midway leaves it to the next.
    win32::OwnedTempFile packageFile;
    IStream* output = nullptr;
    int32_t keepDrawColors = 0;
    int32_t useMonoColor = 0;
    LONG monoColor = 0;
};
