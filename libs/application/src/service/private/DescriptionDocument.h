#pragma once
// What the update description ("updateinfo") and the tool configuration ("toolconfig") have
// in common: one parsed document below its root element, the selection of a package by name
// pattern, OS, flavour, role and version range, the repositories with the macros they
// define, and the items of a package. A text that is no well-formed XML counts as an empty
// document, in which every lookup finds nothing. One thread at a time.

#include "ErrorID.h"
#include "smart_ptr/SmartPtr.h"
#include "startup/Item.h"
#include "startup/ProductEnums.h"
#include "startup/VersionInfo.h"
#include "xml/Document.h"

#include <string>
#include <utility>

namespace service {

// The attribute's text without leading and trailing spaces (tabs and line ends stay); empty
// when the attribute is missing.
std::string attribute(const xml::Node& node, const char* name);

class DescriptionDocument : public hx::smart_ptr::Obj {
public:
    using Macros = melko::Item::Macros;
    // Highest accepted version first, lowest second; both inclusive, "*" does not limit.
    using VersionRange = std::pair<melko::VersionInfo, melko::VersionInfo>;

    // Replaces the document by the one the text holds up to its first NUL.
    void init(const std::string& text);

    // The first package of the document; the null node without one.
    xml::Node beginPackage() const;
    // From start on, the first sibling "package" that fits the name pattern ("*" any run, "?"
    // any one character), the OS, flavour and role (the dontCare values do not limit) and the
    // range; otherwise the null node, with hx_UpdateInfoNotFound merged into *error.
    xml::Node findPackageNode(hx::ErrorID* error, xml::Node start, const std::string& pattern, melko::_OS os,
                              melko::FLAVOUR flavour, melko::COMPONENT_ROLE role, const VersionRange& range) const;
    // The item of an "item" element; a missing local or remote name is merged as sl_ValueMissing.
    static SmartPtr<melko::Item> createItem(hx::ErrorID* error, const xml::Node& item, const Macros& macros);
    // "$(name)" = url of every repository; a later one of the same name wins.
    Macros embeddedMacros() const;
    // Adds the repository macros; keys already present keep their value.
    void embeddedMacros(Macros* macros) const;
    // The repository macros, then "$(os)", "$(flavor)" and "$(packagename)" of the package.
    Macros packageMacros(const xml::Node& package) const;
    // The text with the macros expanded pass after pass; a table whose values bring their keys
    // back stops after a bounded number of replacements. Only the table is expanded, never
    // environment text.
    static std::string replaceMacros(const std::string& text, const Macros& macros);
    // The url of the first repository of exactly that name, ending with "/"; empty without one.
    std::string getRepositoryPath(const std::string& name) const;

    // Attribute texts read as the enumerations: empty is the dontCare value, an unknown word
    // osUnknown, the unnamed flavour 3 or roleUndefined.
    static melko::_OS readOs(const std::string& text);
    static melko::FLAVOUR readFlavour(const std::string& text);
    static melko::COMPONENT_ROLE readRole(const std::string& text);
    // An element of that name (no text or comment node).
    static bool isElement(const xml::Node& node, const char* name);

protected:
    // rootName: the document's root element, which must outlive the object.
    DescriptionDocument(const char* rootName, const std::string& text);

private:
    xml::Node root() const;
    static bool fits(const melko::VersionInfo& version, const VersionRange& range);

    const char* mRootName;
    xml::Document mDocument;
};

} // namespace service
