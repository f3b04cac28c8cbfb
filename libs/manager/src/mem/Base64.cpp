#include "mem/Base64.h"

#include <array>
#include <climits>
#include <stdexcept>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> makeDecodeTable()
{
    std::array<signed char, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    table['='] = -2;
    return table;
}

constexpr std::array<signed char, 256> kDecodeTable = makeDecodeTable();

inline char encodeSix(unsigned value) { return kAlphabet[value & 0x3F]; }

// Groups per line, 0 for no line breaks.
inline int groupsPerLine(int lineLength) { return lineLength >= 4 ? lineLength / 4 : 0; }

} // namespace

void base64_init_encodestate(base64_encodestate* state)
{
    state->step = 0;
    state->result = 0;
    state->stepcount = 0;
}

void base64_init_decodestate(base64_decodestate* state)
{
    state->step = 0;
    state->plainchar = 0;
}

char base64_encode_value(char value)
{
    const auto v = static_cast<unsigned char>(value);
    return v > 63 ? '=' : kAlphabet[v];
}

int base64_encode_block(const char* in, int n, char* out, base64_encodestate* state, int lineLength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* const end = p + (n > 0 ? n : 0);
    const int lineGroups = groupsPerLine(lineLength);
    char* o = out;
    unsigned pending = static_cast<unsigned char>(state->result);
    int step = state->step;

    auto endGroup = [&] {
        if (lineGroups && ++state->stepcount == lineGroups) {
            *o++ = '\n';
            state->stepcount = 0;
        }
    };

    while (p < end) {
        if (step == 0 && end - p >= 3) {
            const unsigned triple = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
            o[0] = encodeSix(triple >> 18);
            o[1] = encodeSix(triple >> 12);
            o[2] = encodeSix(triple >> 6);
            o[3] = encodeSix(triple);
            o += 4;
            p += 3;
            endGroup();
            continue;
        }
        const unsigned byte = *p++;
        switch (step) {
        case 0:
            *o++ = encodeSix(byte >> 2);
            pending = (byte & 0x03) << 4;
            step = 1;
            break;
        case 1:
            *o++ = encodeSix(pending | (byte >> 4));
            pending = (byte & 0x0F) << 2;
            step = 2;
            break;
        default:
            *o++ = encodeSix(pending | (byte >> 6));
            *o++ = encodeSix(byte);
            step = 0;
            endGroup();
            break;
        }
    }
    state->result = static_cast<char>(pending);
    state->step = step;
    return static_cast<int>(o - out);
}

int base64_encode_blockend(char* out, base64_encodestate* state)
{
    char* o = out;
    if (state->step == 1) {
        *o++ = encodeSix(static_cast<unsigned char>(state->result));
        *o++ = '=';
        *o++ = '=';
    } else if (state->step == 2) {
        *o++ = encodeSix(static_cast<unsigned char>(state->result));
        *o++ = '=';
    }
    *o++ = '\n';
    return static_cast<int>(o - out);
}

int base64_decode_value(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

int base64_decode_block(const char* in, int n, char* out, base64_decodestate* state)
{
    const auto* p = reinterpret_cast<const unsigned char*>(in);
    const unsigned char* const end = p + (n > 0 ? n : 0);
    auto* o = reinterpret_cast<unsigned char*>(out);
    unsigned pending = static_cast<unsigned char>(state->plainchar);
    int step = state->step;

    while (p < end) {
        const int value = kDecodeTable[*p++];
        if (value < 0)
            continue; // padding, line breaks and foreign characters carry no bits
        const auto v = static_cast<unsigned>(value);
        switch (step) {
        case 0:
            pending = v << 2;
            step = 1;
            break;
        case 1:
            *o++ = static_cast<unsigned char>(pending | (v >> 4));
            pending = v << 4;
            step = 2;
            break;
        case 2:
            *o++ = static_cast<unsigned char>(pending | (v >> 2));
            pending = v << 6;
            step = 3;
            break;
        default:
            *o++ = static_cast<unsigned char>(pending | v);
            step = 0;
            break;
        }
    }
    state->plainchar = static_cast<char>(pending);
    state->step = step;
    return static_cast<int>(o - reinterpret_cast<unsigned char*>(out));
}

namespace hx::mem {

int Base64::encode(const char* in, int n, char* out, int lineLength)
{
    if (n <= 0)
        return 0;
    base64_init_encodestate(&mEncodeState);
    const int written = base64_encode_block(in, n, out, &mEncodeState, lineLength);
    return written + base64_encode_blockend(out + written, &mEncodeState);
}

int Base64::decode(const char* in, int n, char* out)
{
    base64_init_decodestate(&mDecodeState);
    return base64_decode_block(in, n, out, &mDecodeState);
}

int Base64::estimate_encoded_size(int n, int lineLength)
{
    const int c = ((n > 0 ? n : 0) + 5) / 3 * 4;
    if (lineLength <= 0)
        return c;
    return c + (c + lineLength - 1) / lineLength * 2;
}

std::string Base64::encodeText(std::string_view bytes)
{
    if (bytes.size() > static_cast<size_t>(INT_MAX / 2))
        throw std::length_error("Base64: text too long");
    const int n = static_cast<int>(bytes.size());
    std::string out(static_cast<size_t>(estimate_encoded_size(n, -1)), '\0');
    Base64 coder;
    const int written = coder.encode(bytes.data(), n, out.data(), -1);
    out.resize(static_cast<size_t>(written));
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

std::string Base64::decodeText(std::string_view text)
{
    if (text.size() > static_cast<size_t>(INT_MAX / 2))
        throw std::length_error("Base64: text too long");
    const int n = static_cast<int>(text.size());
    std::string out(static_cast<size_t>(estimate_decoded_size(n)), '\0');
    Base64 coder;
    out.resize(static_cast<size_t>(coder.decode(text.data(), n, out.data())));
    return out;
}

} // namespace hx::mem
