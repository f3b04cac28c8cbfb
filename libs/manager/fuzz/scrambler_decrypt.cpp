// Scrambled values from settings, child processes and peers: any text unscrambles without
// fault, plain texts pass unchanged, and scrambled ones scramble back to the same text.
#include "tools/Scrambler.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string plain = hx::decrypt(text);
    if (!hx::isDecrypted(text) && plain != text)
        std::abort();
    if (hx::decrypt(hx::encrypt(plain, static_cast<uint32_t>(size))) != plain)
        std::abort();
    return 0;
}
