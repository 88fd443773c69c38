/*
 * Turns result codes into their enumerator names as string literals, which the caller must not
 * free.
 */
#include "w2d/stream/result.h"

const char* WT_Result::name(Enum value)
{
    // There is no default label, so a compiler that checks enum switches can report an enumerator
    // added without a name. Values in the gaps of the numbering, such as 12 and 13, fall out of
    // the switch to the final return.
    switch (value) {
    case Ok: return "Ok";
    case Need_More_Data: return "Need_More_Data";
    case Corrupt_Data: return "Corrupt_Data";
    case End_Of_Stream: return "End_Of_Stream";
    case Read_Failed: return "Read_Failed";
    case No_Memory: return "No_Memory";
    case Already_Open: return "Already_Open";
    case Not_Open: return "Not_Open";
    case Write_Failed: return "Write_Failed";
    case Open_Failed: return "Open_Failed";
    case Not_Supported: return "Not_Supported";
    case Bad_Header: return "Bad_Header";
    case Unknown_Opcode: return "Unknown_Opcode";
    case Unknown_Format: return "Unknown_Format";
    case End_Marker_Reached: return "End_Marker_Reached";
    case Item_Not_Found: return "Item_Not_Found";
    case Bad_Usage: return "Bad_Usage";
    case End_Of_Compressed_Block: return "End_Of_Compressed_Block";
    case Version_Too_Low: return "Version_Too_Low";
    case Wrong_Opcode_Kind: return "Wrong_Opcode_Kind";
    case Version_Not_Supported: return "Version_Not_Supported";
    }
    return "Unknown_Result";
}
