// Opens the fuzz bytes as a block-structured W2D stream (the first byte picks block read or
// block append), then reads it object by object and copies every block its directory names,
// as a block-mode reader would.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/w2d/blocks/random_access_stream.h"
#include "w2d/stream/file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    w2d_test::Random_Access_Stream stream;
    stream.bytes.assign(reinterpret_cast<char const*>(data + 1), size - 1);
    bool append = data[0] & 1;
    try {
        WT_File file;
        w2d_test::attach(file, stream);
        file.heuristics().set_target_version(599, &file);
        file.set_file_mode(append ? WT_File::Block_Append : WT_File::Block_Read);
        if (file.open() == WT_Result::Ok) {
            WT_Directory directory = file.directory();
            int copies = 0;
            for (WT_BlockRef* entry = directory.first(); entry && copies++ < 16; entry = WT_Directory::next(*entry)) {
                w2d_test::Random_Access_Stream copy_stream;
                WT_File copy;
                w2d_test::attach(copy, copy_stream);
                copy.heuristics().set_target_version(599, &copy);
                if (file.copy_matching_blocks(copy, *entry) != WT_Result::Ok)
                    break;
            }
            for (int calls = 0; !append && calls < 200000; ++calls) {
                WT_Result result = file.process_next_object();
                if (result != WT_Result::Ok)
                    break;
            }
        }
        file.close();
    } catch (WT_Result::Enum) {
        // Thrown results are the toolkit's own (misuse, allocation); reading must not throw.
        __builtin_trap();
    }
    return 0;
}
