#include "service/private/ParseToolConfig.h"

#include "startup/VersionRange.h"

#include <QLocale>

#include <cstdlib>

namespace service {

namespace {

// A decimal number: 0 is no, any other number yes; a text without a leading number is no.
bool readFlag(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    return end != begin && value != 0;
}

} // namespace

ParseToolConfig::ParseToolConfig(const std::string& text) : DescriptionDocument(cRoot, text) {}

SmartPtr<melko::ToolPackage> ParseToolConfig::findPackage(hx::ErrorID* error, const melko::ProductInfo& product) const
{
    const xml::Node found =
        findPackageNode(error, beginPackage(), product.getApplicationName(), readOs(product.getOs()),
                        readFlavour(product.getFlavour()), melko::roleDontCare, melko::createVersionRange("*", "*"));
    return resolvePackage(error, found);
}

SmartPtr<melko::ToolPackage> ParseToolConfig::resolvePackage(hx::ErrorID* error, const xml::Node& package) const
{
    if (!package.isValid())
        return SmartPtr<melko::ToolPackage>();
    SmartPtr<melko::ToolPackage> tool(new melko::ToolPackage);
    tool->mProduct.merge(attribute(package, "name"), attribute(package, "os"), attribute(package, "flavor"));
    const xml::Node item = package.child("item");
    if (item.isValid()) {
        const std::string version = attribute(package, "version");
        tool->mItem = createItem(error, item, packageMacros(package));
        tool->mItem->takeVersionBounds(melko::VersionInfo::createMinVersion(version),
                                       melko::VersionInfo::createMaxVersion(version));
        tool->mStartParams = attribute(package, "startParams");
        tool->mConfigFileFilter = attribute(package, "configFileFilter");
        tool->mNeedsTLX = readFlag(attribute(package, "needsTLX"));
    }
    tool->mDisplayName = displayName(package);
    return tool;
}

// The child of "displayname" named by the default locale's language (de for de_AT), else en.
// The language is the part before the country: some codes have three letters ("fil" for
// Filipino), and their first two name another language ("fi", Finnish).
std::string ParseToolConfig::displayName(const xml::Node& package)
{
    const xml::Node names = package.child("displayname");
    if (!names.isValid())
        return std::string();
    const std::string language = QLocale().name().section('_', 0, 0).toStdString();
    xml::Node chosen = language.size() >= 2 ? names.child(language.c_str()) : xml::Node();
    if (!chosen.isValid())
        chosen = names.child("en");
    return std::string(chosen.text());
}

} // namespace service
