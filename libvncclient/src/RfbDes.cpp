// DES (FIPS 46) for VNC authentication. VNC takes each key byte least significant bit first,
// so the key bytes are bit-reversed before the published key schedule.
#include <cstring>

#include "rfb/rfbclient.h"

namespace vncclient {

namespace {

// Entries in the permutation tables are bit positions as desPick reads them, counted from 1 at the
// most significant end, in the order of the output bits.
const uint8_t desInitial[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
const uint8_t desFinal[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                              38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                              36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                              34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
const uint8_t desExpand[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                               12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                               22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const uint8_t desPermute[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
const uint8_t desChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const uint8_t desChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
const uint8_t desRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of 16 laid end to end, indexed as row * 16 + column, and each entry is a
// 4-bit result.
const uint8_t desBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7,  2,  13, 12, 0, 5,  10, 3,  13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6,  9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1,  5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6,  3,  15, 5,  1,  13, 12, 7,  11, 4, 2,  8,  13, 7,  0,  9,  3,  4,
     6,  10, 2,  8,  5,  14, 12, 11, 15, 1,  13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12,
     5,  10, 14, 7,  1,  10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9,  10, 1,  2,  8,  5,  11, 12, 4,  15, 13, 8,  11, 5,  6,  15,
     0,  3,  4,  7,  2,  12, 1,  10, 14, 9,  10, 6,  9,  0,  12, 11, 7,  13, 15, 1,  3,  14,
     5,  2,  8,  4,  3,  15, 0,  6,  10, 1,  13, 8,  9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11, 10, 15, 4,  2,  7,  12,
     9,  5,  6,  1,  13, 14, 0,  11, 3,  8,  9,  14, 15, 5,  2,  8,  12, 3,  7,  0,  4,  10,
     1,  13, 11, 6,  4,  3,  2,  12, 9,  5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7,  4,  9,
     1,  10, 14, 3,  5,  12, 2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,
     0,  5,  9,  2,  6,  11, 13, 8,  1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,  1,  15, 13, 8,  10, 3,
     7,  4,  12, 5,  6,  11, 0,  14, 9,  2,  7,  11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13,
     15, 3,  5,  8,  2,  1,  14, 7,  4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11}};

// The current key schedule: 16 round keys of 48 bits, each kept as two 24-bit words.
uint32_t desSchedule[32];

// Picks bits (numbered from 1 at the most significant end of an inBits-wide value).
uint64_t desPick(uint64_t value, int inBits, const uint8_t* table, int outBits) {
  uint64_t out = 0;
  // Entry 58 of a 64-bit value is reached by shifting right 64 - 58 = 6. Entries must lie in 1 to
  // inBits, because a 0 would shift a 64-bit value by its full width, which is undefined.
  for (int i = 0; i < outBits; ++i) out = out << 1 | ((value >> (inBits - table[i])) & 1);
  return out;
}

uint32_t desRound(uint32_t right, uint64_t roundKey) {
  // Expansion repeats some of the 32 bits to reach 48, the width of a round key.
  uint64_t mixed = desPick(right, 32, desExpand, 48) ^ roundKey;
  uint32_t boxed = 0;
  for (int box = 0; box < 8; ++box) {
    // Box 0 takes the top six bits (shift 42) and box 7 the lowest six (shift 0).
    unsigned six = unsigned(mixed >> (42 - 6 * box)) & 63;
    // The outer two bits choose the row and the inner four the column: 45 is 101101, so the row is
    // 3, the column 6 and the index 54.
    unsigned row = (six >> 4 & 2) | (six & 1);
    unsigned column = six >> 1 & 15;
    boxed = boxed << 4 | desBoxes[box][row * 16 + column];
  }
  return uint32_t(desPick(boxed, 32, desPermute, 32));
}

uint8_t desReverseBits(uint8_t b) {
  uint8_t r = 0;
  // Takes the bits from the lowest up and pushes each in at the bottom, so 0x61 (01100001) becomes
  // 0x86 (10000110).
  for (int i = 0; i < 8; ++i) r = uint8_t(r << 1 | ((b >> i) & 1));
  return r;
}

}  // namespace

// Replaces the one schedule that rfbClientDes uses for all callers. Mode 1 prepares decryption and
// any other value encryption.
void rfbClientDesKey(const uint8_t* key, int mode) {
  uint64_t whole = 0;
  for (int i = 0; i < 8; ++i) whole = whole << 8 | desReverseBits(key[i]);
  // The choice drops the last bit of each reversed byte, which is the top bit of the byte as
  // given, so keys that differ only there are the same key.
  uint64_t chosen = desPick(whole, 64, desChoice1, 56);
  uint32_t c = uint32_t(chosen >> 28) & 0xFFFFFFF, d = uint32_t(chosen) & 0xFFFFFFF;
  uint64_t rounds[16];
  for (int round = 0; round < 16; ++round) {
    // The rotations add up from round to round: the third round key is taken after 1 + 1 + 2 = 4
    // steps.
    for (int r = 0; r < desRotations[round]; ++r) {
      // The halves are 28 bits wide in 32-bit words, so the top bit is brought round from bit 27
      // and the mask clears what spilled above it.
      c = ((c << 1) | (c >> 27)) & 0xFFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0xFFFFFFF;
    }
    rounds[round] = desPick(uint64_t(c) << 28 | d, 56, desChoice2, 48);
  }
  for (int round = 0; round < 16; ++round) {
    // Decryption is the same computation with the round keys in reverse order, so rfbClientDes
    // needs no mode of its own.
    uint64_t k = rounds[mode == 1 ? 15 - round : round];
    desSchedule[2 * round] = uint32_t(k >> 24);
    desSchedule[2 * round + 1] = uint32_t(k & 0xFFFFFF);
  }
}

// Transforms one block of 8 bytes with the schedule set last, by rfbClientDesKey or
// rfbClientUseKey. The whole input is read before anything is written, so in and out may be the
// same buffer, as both callers below rely on.
void rfbClientDes(const uint8_t* in, uint8_t* out) {
  uint64_t block = 0;
  for (int i = 0; i < 8; ++i) block = block << 8 | in[i];
  block = desPick(block, 64, desInitial, 64);
  uint32_t left = uint32_t(block >> 32), right = uint32_t(block);
  for (int round = 0; round < 16; ++round) {
    uint64_t k = uint64_t(desSchedule[2 * round]) << 24 | desSchedule[2 * round + 1];
    // Only one half changes in a round and the other is carried over as it is, which is what lets
    // the reversed key order undo the encryption.
    uint32_t next = left ^ desRound(right, k);
    left = right;
    right = next;
  }
  // The halves are joined with right on top, because the last round of the loop has swapped them
  // once more than DES does.
  block = desPick(uint64_t(right) << 32 | left, 64, desFinal, 64);
  for (int i = 7; i >= 0; --i) {
    out[i] = uint8_t(block);
    block >>= 8;
  }
}

// Saves the schedule, so that another key can be used in between and this one restored with
// rfbClientUseKey without computing it again. The buffer must hold all 32 words, 128 bytes.
void rfbClientCPKey(uint32_t* out) { memcpy(out, desSchedule, sizeof desSchedule); }
void rfbClientUseKey(const uint32_t* in) { memcpy(desSchedule, in, sizeof desSchedule); }

// Encrypts the 16-byte challenge in place as two independent blocks, and leaves the password's
// schedule set afterwards.
void rfbClientEncryptBytes(uint8_t* challenge, const char* password) {
  uint8_t key[8] = {0};
  // Only the first eight characters count; a shorter password is filled up with zero bytes.
  for (int i = 0; i < 8 && password[i]; ++i) key[i] = uint8_t(password[i]);
  rfbClientDesKey(key, 0);
  rfbClientDes(challenge, challenge);
  rfbClientDes(challenge + 8, challenge + 8);
}

void rfbClientEncryptBytes2(uint8_t* buffer, int length, uint8_t* key) {
  uint8_t chain[8];
  // The key serves as the first chaining value too, so the other side must start its chain from
  // the same 8 bytes.
  memcpy(chain, key, 8);
  rfbClientDesKey(key, 0);
  // Only whole blocks are encrypted: with a length of 20 the blocks at 0 and 8 are done and the
  // last 4 bytes stay as they were.
  for (int offset = 0; offset + 8 <= length; offset += 8) {
    for (int i = 0; i < 8; ++i) buffer[offset + i] ^= chain[i];
    rfbClientDes(buffer + offset, buffer + offset);
    // Each block is mixed with the encrypted block before it, so the blocks must be handled in
    // order.
    memcpy(chain, buffer + offset, 8);
  }
}

}  // namespace vncclient
