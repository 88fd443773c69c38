// Reads the fuzz bytes as the registry file and writes the registry back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "platform/win32/registry.h"
#include "platform/win32/temp_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    static std::string path = win32::UserTempFolder() + "/fuzz_registry_" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    setenv(win32::kRegistryFileVariable, path.c_str(), 1);
    std::string text = win32::RegistryText();
    // The registry's own form of what was read reads back the same.
    f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    if (win32::RegistryText() != text)
        __builtin_trap();
    std::remove(path.c_str());
    std::remove((path + ".new").c_str());
    return 0;
}
