#pragma once
// Random fill-in of patterns: every "~" of the pattern becomes one random character, every
// other character stays, so the result has the pattern's length. Identifier alphabet: the
// digits "0" to "8" and the letters "a" to "y"; number alphabet: "0" to "8"; special
// alphabet: the characters 33 ("!") to 124 ("|").
//
// The one-argument forms draw from the OS random source: they make passwords, salts, session
// codes and temporary names. The forms with a generator reproduce a sequence from its seed.

#include "tools/SonicRand.h"

#include <string>

namespace std {

string createUID(const string& pattern);
// Per "~" one draw picks letter (odd) or digit (even), a second draw the character.
string createUID(const string& pattern, hx::sonic_rand& generator);
string createUniqueNumber(const string& pattern);
string createUniqueNumber(const string& pattern, hx::sonic_rand& generator);
string createUniqueWithSpecialChars(const string& pattern);

} // namespace std
