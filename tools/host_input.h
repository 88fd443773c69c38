#pragma once
// The driver's input, opened once. Its kind comes from its first bytes, read through the
// stream the filter is then handed. A regular file is read where it lies. Any other (a FIFO,
// a device) is read once: when its first bytes show a drawing, through that stream into a
// temporary copy, which the filter and the diagnosis then read; else the filter is handed
// those bytes alone, so an endless input that holds no drawing is answered at once.
#include <string>

#include "filter/host/TsHost.h"
#include "platform/win32/temp_names.h"
#include "tools/host_diagnosis.h"

class CHostInput {
public:
    CHostInput() = default;
    ~CHostInput();
    CHostInput(const CHostInput&) = delete;
    CHostInput& operator=(const CHostInput&) = delete;

    // Opens path and looks at it; false when memory runs out. An input that cannot be read
    // still gets a data object, whose Storage fails.
    bool Open(const std::string& path);

    const diagnosis::InputLook& Look() const { return m_look; }
    // The file the filter and the diagnosis read: the input itself, or its copy.
    const std::string& ReadPath() const { return m_readPath; }
    // The filter's input, held by this object.
    ITsDataObject* DataObject() const { return m_data; }

private:
    // Copies the first bytes and the rest of stream into m_copy, which then stands for the
    // input in stream and m_readPath; false, with stream null and m_look telling why, when
    // it cannot.
    bool Copy(IStream*& stream, const unsigned char* first, ULONG got);

    diagnosis::InputLook m_look;
    std::string m_readPath;
    win32::OwnedTempFile m_copy;
    ITsDataObject* m_data = nullptr;
};
