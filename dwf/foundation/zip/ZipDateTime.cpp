#include "dwf/foundation/zip/ZipTypes.h"

void ZipReaderDosDateToTm(uint32_t dosDateTime, ZipDateTime* out)
{
    if (!out)
        return;
    const uint32_t date = dosDateTime >> 16;
    out->day = date & 0x1F;
    out->month = ((date >> 5) & 0x0F) - 1;
    out->year = ((date >> 9) & 0x7F) + 1980;
    out->hours = (dosDateTime >> 11) & 0x1F;
    out->minutes = (dosDateTime >> 5) & 0x3F;
    out->seconds = 2 * (dosDateTime & 0x1F);
}

uint32_t ZipWriterDosDate(const ZipDateTime& date)
{
    uint32_t year = date.year;
    // 1980 itself is a full year too; counting it from 1900 would spill out of the 7-bit field.
    if (year >= 1980)
        year -= 1980;
    else if (year >= 80)
        year -= 80;
    const uint32_t day = date.day + 32 * (date.month + 1) + 512 * year;
    const uint32_t time = date.hours * 2048 + date.minutes * 32 + date.seconds / 2;
    return (day << 16) | (time & 0xFFFF);
}
