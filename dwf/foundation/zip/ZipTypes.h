#pragma once
// Result codes and the date record shared by the zip reader and writer. The zip layer keeps
// codes of its own; the package layer turns them into DWF::DwfResult codes.
#include <cstdint>

enum ZipResult : int {
    ZipOk = 0,
    ZipIoError = -1,         // a read, write or seek failed
    ZipNoMemory = -2,        // the writer's blanks could not be had
    ZipEndOfList = -100,     // end of the entry list, no current entry, no entry of that name
    ZipBadParameter = -102,  // null handle, no entry open, name too long, unknown method
    ZipBadArchive = -103,    // a header that is not what it claims to be
    ZipInternalError = -104, // no memory for an entry's state or a directory block
    ZipCrcError = -105,      // an entry read to its end does not match its CRC-32
    ZipBadPassword = -106,   // an encrypted entry failed to inflate at its very start
    ZipUnsupported = -107,   // zip64 end records, or more entries than a 16-bit count holds
};

// A calendar date as the zip layer hands it around; month runs 0 to 11, year is the full year.
struct ZipDateTime {
    uint32_t seconds;
    uint32_t minutes;
    uint32_t hours;
    uint32_t day;
    uint32_t month;
    uint32_t year;
};

// Splits a stored DOS date and time (date in the high 16 bits).
void ZipReaderDosDateToTm(uint32_t dosDateTime, ZipDateTime* out);

// Packs a date into DOS form. A year of 1980 or later is a full year, 80 or later counts
// from 1900, anything smaller from 1980.
uint32_t ZipWriterDosDate(const ZipDateTime& date);
