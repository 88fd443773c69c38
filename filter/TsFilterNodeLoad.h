#pragma once
// What one GetNode call that loads a node holds: the node's name, the local input file, the
// package reader, the node's block references and the read loop's counters. Going, it
// destroys the reader (which deletes what it extracted) before the copy of a remote input.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dwf/package/EPlotDwfReader.h"
#include "filter/TsFilterDWF6.h"
#include "filter/TsHostCalls.h"
#include "platform/win32/temp_names.h"

struct CTsFilterDWF6::NodeLoad {
    NodeLoad() = default;
    ~NodeLoad()
    {
        reader.reset();
        tempCopy.Remove();
    }
    NodeLoad(const NodeLoad&) = delete;
    NodeLoad& operator=(const NodeLoad&) = delete;

    std::u16string nodeName;
    std::string inputPath; // UTF-8
    // The local copy of a remote input, when one was made; locked while held, so a copy a
    // killed host left is cleared by the next sweep.
    win32::OwnedTempFile tempCopy;
    uint64_t inputBytes = 0;
    std::unique_ptr<DWFEPlot::EPlotDwfReader> reader;
    CTsRef<ITsBlockRefs> blockRefs;
    uint32_t objectCounter = 0;
    VARIANT_BOOL abort = VARIANT_FALSE;
    bool blockEnded = false; // the current vector block had its EndObject
    bool streamStopped = false; // a graphic stream ended before its end marker
};

// True for names that begin "http://", "https://" or "ftp://", in any letter case.
bool TsIsInternetPath(const std::u16string& name);

// The page a node name asks for: "Default" is 1; otherwise the leading decimal digits, 0
// when there are none or they go beyond the 32-bit range (no page matches 0).
int32_t TsPageNumberOfNode(const std::u16string& name);
