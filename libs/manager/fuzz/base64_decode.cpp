// Base64 text from peers and settings: decoding any bytes, in any pieces, stays inside the
// output room the decoder promises and agrees with a decode in one call.
#include "mem/Base64.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t cut = data[0] % size;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string whole = hx::mem::Base64::decodeText(text);

    const size_t first = cut < text.size() ? cut : text.size();
    base64_decodestate state;
    base64_init_decodestate(&state);
    std::string pieces(static_cast<size_t>(hx::mem::Base64::estimate_decoded_size(static_cast<int>(text.size()))), '\0');
    int produced = base64_decode_block(text.data(), static_cast<int>(first), pieces.data(), &state);
    produced += base64_decode_block(text.data() + first, static_cast<int>(text.size() - first), pieces.data() + produced, &state);
    pieces.resize(static_cast<size_t>(produced));
    if (pieces != whole)
        std::abort();
    if (hx::mem::Base64::decodeText(hx::mem::Base64::encodeText(whole)) != whole)
        std::abort();
    return 0;
}
