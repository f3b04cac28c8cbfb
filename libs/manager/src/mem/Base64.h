#pragma once
// Base64 with the standard alphabet, coded in pieces: the state structures carry an
// unfinished group from one call to the next, so a long text can be coded block by block.
// The encoder can break its output into lines of a given length (line feeds only); the
// decoder skips every character outside the alphabet and never fails.

#include <string>
#include <string_view>

struct base64_encodestate {
    int step;          // which byte of a group of three comes next (0, 1, 2)
    char result;       // pending bits of the unfinished character
    int stepcount;     // four-character groups written on the current line
};

struct base64_decodestate {
    int step;          // which character of a group of four comes next (0 to 3)
    char plainchar;    // pending bits of the unfinished byte
};

void base64_init_encodestate(base64_encodestate* state);
void base64_init_decodestate(base64_decodestate* state);

// The alphabet character for 0 to 63, "=" for anything else.
char base64_encode_value(char value);
// Encodes n bytes; after every lineLength / 4 groups a line feed is written (none for a
// lineLength below 4, which includes -1). Answers the characters written.
int base64_encode_block(const char* in, int n, char* out, base64_encodestate* state, int lineLength);
// Writes the padding of an open group and one closing line feed; answers the characters written.
int base64_encode_blockend(char* out, base64_encodestate* state);

// The 6-bit value of an alphabet character, -2 for "=", -1 for anything else.
int base64_decode_value(char c);
// Decodes n characters; answers the bytes written.
int base64_decode_block(const char* in, int n, char* out, base64_decodestate* state);

namespace hx::mem {

class Base64 {
public:
    // Encodes the n bytes as one text ending in a line feed; 0 and nothing written for n <= 0.
    int encode(const char* in, int n, char* out, int lineLength);
    int decode(const char* in, int n, char* out);

    // Output room for encode(): every text of n bytes fits.
    static int estimate_encoded_size(int n, int lineLength);
    // Output room for decode() of n characters.
    static int estimate_decoded_size(int n) { return n / 4 * 3 + 3; }

    // One-call forms on strings; encodeText() drops the closing line feed.
    static std::string encodeText(std::string_view bytes);
    static std::string decodeText(std::string_view text);

private:
    base64_decodestate mDecodeState{};
    base64_encodestate mEncodeState{};
};

} // namespace hx::mem
