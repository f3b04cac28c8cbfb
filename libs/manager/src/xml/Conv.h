#pragma once
// Conversions between numbers and the texts stored in an XML tree. Values become texts in
// the document's pool (null when the document has no tree); texts become values with the
// C library's base-10 and floating-point rules, answering whether the text was converted.

namespace xml {

class Document;

const char* conv(Document& doc, int value);
const char* conv(Document& doc, unsigned int value);
const char* conv(Document& doc, long long value);
const char* conv(Document& doc, unsigned long long value);
const char* conv(Document& doc, float value);
const char* conv(Document& doc, double value);
// "true" or "false": constant texts, not taken from the pool.
const char* conv(Document& doc, bool value);
// int64_t and uint64_t are long here: they take the 64-bit forms.
const char* conv(Document& doc, long value);
const char* conv(Document& doc, unsigned long value);

// Except for bool the target is written in every case; a null text reads as "".
bool conv(const char* text, int& target);
bool conv(const char* text, unsigned int& target);
bool conv(const char* text, long long& target);
bool conv(const char* text, unsigned long long& target);
bool conv(const char* text, float& target);
bool conv(const char* text, double& target);
bool conv(const char* text, long& target);
bool conv(const char* text, unsigned long& target);
// By the first character: "0FNfn" false, "1TYty" true; anything else leaves the target.
bool conv(const char* text, bool& target);

} // namespace xml
