#include "TypeNames.h"

#include "presentation/CppTypeInfo.h"

namespace sl {

namespace {

// The longest name: the fixed 256-byte name buffer with its last byte reserved.
constexpr size_t cMaxNameLength = 254;

void insertNames(const TypeInfo* type, const char* cppKey, const char* xmlKey, std::string& text)
{
    if (!type)
        return;
    str_replace(cppKey, type->GetCppName(), text);
    str_replace(xmlKey, type->GetXmlName(), text);
}

} // namespace

void str_replace(const std::string& what, const std::string& with, std::string& text)
{
    if (what.empty())
        return;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

std::string createTypeName(const TypeInfo* first, const TypeInfo* second, const char* pattern, const char* word)
{
    std::string name = pattern ? pattern : "";
    insertNames(first, "%cpp0", "%xml0", name);
    insertNames(second, "%cpp1", "%xml1", name);
    // Only "%s" is a placeholder: a '%' inside an inserted name stays a plain character.
    const size_t word_at = name.find("%s");
    if (word_at != std::string::npos)
        name.replace(word_at, 2, word ? word : "");
    if (name.size() > cMaxNameLength)
        name.resize(cMaxNameLength);
    return name;
}

} // namespace sl
