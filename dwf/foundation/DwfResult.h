#pragma once
// Result codes of the DWF toolkit. Failures are negative; they are thrown bare, thrown
// wrapped in a DwfResult, or returned by setters and getters.
#include <cstdint>
#include <new>

namespace DWF {

struct DwfResult {
    enum Enum : int32_t {
        Ok = 0,
        NotAPackage = -1,          // not a package, or an encryption header cannot be read
        MissingPart = -2,          // no manifest, no descriptor, element of another class
        NotFound = -3,             // member not in the archive, member stream cannot open
        FileOpenFailed = -4,       // package file, local copy or extraction target
        SourceReadFailed = -5,     // progressive read of the source stream
        FileWriteFailed = -6,      // extracted member or local copy
        ReadFailed = -7,           // short member, unparsable value
        InvalidArgument = -8,
        MalformedXml = -9,
        UnsupportedVersion = -10,
        DescriptorsOutstanding = -12,
        OutOfMemory = -13,
        TempPathFailed = -15,      // "dwf" folder or member temporary name
        WrongState = -16,
        ZipFailed = -17,
        WrongPassword = -18,
        ReaderIncomplete = -21,
        ProgressivePending = -22,
        TempFolderFailed = -24,    // "dwf" folder name or member's own folder
        VersionTooNew = -25,
        ResourceRejected = -26,
        NotSet = -27,
        UnsupportedArchive = -28,  // zip64 end records, or more than 65,535 entries
        MemberTooLarge = -29,      // a member inflates beyond the reader's limit for its use
    };

    DwfResult() = default;
    DwfResult(Enum code) : m_code(code) {}

    Enum code() const { return m_code; }
    operator Enum() const { return m_code; }

private:
    Enum m_code = Ok;
};

// Runs body and answers the code it threw (a bare code, a DwfResult, or OutOfMemory for a
// failed allocation), 0 when it threw none.
template <class Body>
int32_t ThrownCode(Body&& body)
{
    try {
        body();
    } catch (DwfResult::Enum code) {
        return code;
    } catch (const DwfResult& result) {
        return result.code();
    } catch (const std::bad_alloc&) {
        return DwfResult::OutOfMemory;
    }
    return 0;
}

} // namespace DWF
