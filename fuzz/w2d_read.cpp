// Reads a W2D stream from the fuzz bytes through memory stream actions, object by object,
// with a bounded object count; the first byte picks how many bytes each read delivers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/w2d/support/memory_stream.h"
#include "w2d/stream/file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    int chunk = data[0] % 8; // 0: everything per call
    w2d_test::Memory_Stream stream(std::string(reinterpret_cast<char const*>(data + 1), size - 1), chunk, chunk != 0);
    try {
        WT_File file;
        w2d_test::attach(file, stream);
        file.set_file_mode(WT_File::File_Read);
        if (file.open() != WT_Result::Ok)
            return 0;
        for (int calls = 0; calls < 200000; ++calls) {
            WT_Result result = file.process_next_object();
            if (result != WT_Result::Ok && result != WT_Result::Need_More_Data)
                break;
        }
        file.close();
    } catch (WT_Result::Enum) {
        // Thrown results are the toolkit's own (misuse, allocation); reading must not throw.
        __builtin_trap();
    }
    return 0;
}
