#pragma once
// The host's data object: the input (or output) of a filter as a stream with a name. Over a
// file, its Storage is a stream over the file itself (one stream, handed from its start on
// each call), so the host keeps none of the file's bytes, and its StorageName the file's
// path. Failing kinds stand for hosts whose storage is missing, is no stream, or has no name.
#include <string>

#include "engine/HostRecord.h"
#include "filter/host/TsHost.h"

namespace engine {

enum class DataObjectKind {
    File,          // a stream over the file, named by its path
    NoStorage,     // Storage fails
    NotAStream,    // Storage answers an object without IStream
    NoName,        // StorageName fails
};

// A new data object with one reference; null when memory runs out. For File, the file is
// opened here, and one that cannot be opened makes Storage fail. name overrides the reported
// name when not empty.
ITsDataObject* NewDataObject(const std::string& path, DataObjectKind kind = DataObjectKind::File,
                             const std::u16string& name = u"");
// A data object over a stream the caller opened (it takes a reference of its own), named
// name; a null stream makes Storage fail.
ITsDataObject* NewStreamDataObject(IStream* stream, const std::u16string& name);
// A data object over bytes in memory, named name.
ITsDataObject* NewMemoryDataObject(const std::string& bytes, const std::u16string& name = u"");
// The stream the output of a save was written to, as bytes ("" before anything was written).
std::string DataObjectBytes(ITsDataObject* object);

} // namespace engine
