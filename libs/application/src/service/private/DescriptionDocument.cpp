#include "service/private/DescriptionDocument.h"

#include "tools/StringTools.h"
#include "tools/Wildcard.h"

#include <cstring>
#include <sstream>

namespace service {

namespace {

template <class E> E readEnum(const std::string& text, E empty, E unknown)
{
    if (text.empty())
        return empty;
    std::istringstream in(text);
    int32_t value = unknown;
    return melko::enumNames(E()).parse(in, value) ? static_cast<E>(value) : unknown;
}

// The first sibling element called "package" from node on.
xml::Node packageFrom(xml::Node node)
{
    while (node.isValid() && !DescriptionDocument::isElement(node, "package"))
        node = node.next();
    return node;
}

} // namespace

std::string attribute(const xml::Node& node, const char* name)
{
    const std::string_view text = node.attribute(name).text();
    return std::str_trim(std::string(text), ' ');
}

bool DescriptionDocument::isElement(const xml::Node& node, const char* name)
{
    return node.type() == xml::NodeType::Element && std::strcmp(node.name(), name) == 0;
}

DescriptionDocument::DescriptionDocument(const char* rootName, const std::string& text) : mRootName(rootName)
{
    init(text);
}

void DescriptionDocument::init(const std::string& text)
{
    mDocument.parse(text.c_str(), std::strlen(text.c_str()));
}

xml::Node DescriptionDocument::root() const
{
    return mDocument.hasTree() ? mDocument.child(mRootName) : xml::Node();
}

xml::Node DescriptionDocument::beginPackage() const
{
    return packageFrom(root().child("packages").child());
}

melko::_OS DescriptionDocument::readOs(const std::string& text)
{
    return readEnum(text, melko::osDontCare, melko::osUnknown);
}

melko::FLAVOUR DescriptionDocument::readFlavour(const std::string& text)
{
    return readEnum(text, melko::dontCare, static_cast<melko::FLAVOUR>(3));
}

melko::COMPONENT_ROLE DescriptionDocument::readRole(const std::string& text)
{
    return readEnum(text, melko::roleDontCare, melko::roleUndefined);
}

// An invalid version (none given) lies below every valid bound; an any version fits all.
bool DescriptionDocument::fits(const melko::VersionInfo& version, const VersionRange& range)
{
    const melko::VersionInfo& highest = range.first;
    const melko::VersionInfo& lowest = range.second;
    return (highest.isAny() || version.isAny() || !highest.less(version)) &&
           (lowest.isAny() || version.isAny() || !version.less(lowest));
}

xml::Node DescriptionDocument::findPackageNode(hx::ErrorID* error, xml::Node start, const std::string& pattern,
                                               melko::_OS os, melko::FLAVOUR flavour, melko::COMPONENT_ROLE role,
                                               const VersionRange& range) const
{
    for (xml::Node package = packageFrom(start); package.isValid(); package = packageFrom(package.next())) {
        if (!hx::basic_service::EqualsWildcard(attribute(package, "name"), pattern))
            continue;
        if (os != melko::osDontCare && readOs(attribute(package, "os")) != os)
            continue;
        const melko::FLAVOUR given = readFlavour(attribute(package, "flavor"));
        if (flavour != melko::dontCare && given != flavour && given != melko::dontCare)
            continue;
        if (role != melko::roleDontCare && readRole(attribute(package, "role")) != role)
            continue;
        if (fits(melko::VersionInfo::createMinVersion(attribute(package, "version")), range))
            return package;
    }
    hx::merge(error, hx::hx_UpdateInfoNotFound);
    return xml::Node();
}

SmartPtr<melko::Item> DescriptionDocument::createItem(hx::ErrorID* error, const xml::Node& item, const Macros& macros)
{
    return melko::Item::create(error, attribute(item, "local"), attribute(item, "remote"), attribute(item, "minv"),
                               attribute(item, "maxv"), macros);
}

DescriptionDocument::Macros DescriptionDocument::embeddedMacros() const
{
    Macros macros;
    for (xml::Node repository = root().child("repositories").child(); repository.isValid();
         repository = repository.next()) {
        if (repository.type() == xml::NodeType::Element)
            macros["$(" + attribute(repository, "name") + ")"] = attribute(repository, "url");
    }
    return macros;
}

void DescriptionDocument::embeddedMacros(Macros* macros) const
{
    if (!macros)
        return;
    for (const auto& [key, value] : embeddedMacros())
        macros->emplace(key, value);
}

DescriptionDocument::Macros DescriptionDocument::packageMacros(const xml::Node& package) const
{
    Macros macros = embeddedMacros();
    macros[melko::Item::cOsMacro] = attribute(package, "os");
    macros[melko::Item::cFlavorMacro] = attribute(package, "flavor");
    macros[melko::Item::cPackagenameMacro] = attribute(package, "name");
    return macros;
}

std::string DescriptionDocument::replaceMacros(const std::string& text, const Macros& macros)
{
    return std::replace(text, macros);
}

std::string DescriptionDocument::getRepositoryPath(const std::string& name) const
{
    for (xml::Node repository = root().child("repositories").child(); repository.isValid();
         repository = repository.next()) {
        if (repository.type() != xml::NodeType::Element || repository.attribute("name").text() != name)
            continue;
        std::string url = attribute(repository, "url");
        if (!url.empty() && url.back() != '/')
            url += '/';
        return url;
    }
    return std::string();
}

} // namespace service
