#pragma once
// The host's data object: the input (or output) of a filter as a stream with a name. Over a
// file, its Storage is a memory stream of the file's bytes (made afresh on each call, from
// the start) and its StorageName the file's path. Failing kinds stand for hosts whose
// storage is missing, is no stream, or has no name.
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

// A new data object with one reference; null when memory runs out. For File, a file that
// cannot be read makes Storage fail. name overrides the reported name when not empty.
ITsDataObject* NewDataObject(const std::string& path, DataObjectKind kind = DataObjectKind::File,
                             const std::u16string& name = u"");
// A data object over bytes in memory, named name.
ITsDataObject* NewMemoryDataObject(const std::string& bytes, const std::u16string& name = u"");
// The stream the output of a save was written to, as bytes ("" before anything was written).
std::string DataObjectBytes(ITsDataObject* object);

} // namespace engine
