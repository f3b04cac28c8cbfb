#pragma once
// Builds a RapidJSON document from the parser's events and ends the parse at the first string
// or key that is not UTF-8, wherever it stands. The parser's own encoding check sees only the
// raw bytes: an escaped lone surrogate ("\udc00") comes out of it as bytes that are no UTF-8.

#include "presentation/RapidJson.h"
#include "presentation/Utf8.h"

namespace sl {

class Utf8DocumentBuilder {
public:
    explicit Utf8DocumentBuilder(rapidjson::Document& document) : mDocument(document) {}

    bool Null() { return mDocument.Null(); }
    bool Bool(bool value) { return mDocument.Bool(value); }
    bool Int(int value) { return mDocument.Int(value); }
    bool Uint(unsigned value) { return mDocument.Uint(value); }
    bool Int64(int64_t value) { return mDocument.Int64(value); }
    bool Uint64(uint64_t value) { return mDocument.Uint64(value); }
    bool Double(double value) { return mDocument.Double(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool copy)
    {
        return mDocument.RawNumber(text, length, copy);
    }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        return isWellFormedUtf8(text, length) && mDocument.String(text, length, copy);
    }
    bool StartObject() { return mDocument.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy)
    {
        return isWellFormedUtf8(text, length) && mDocument.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType members) { return mDocument.EndObject(members); }
    bool StartArray() { return mDocument.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { return mDocument.EndArray(elements); }

protected:
    rapidjson::Document& mDocument;
};

} // namespace sl
