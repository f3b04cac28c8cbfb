// Update descriptions and tool configurations from any text: every lookup ends, resolves at most the bounded number of
// packages, and the macros of every item expand within bounds, whatever cycles the document's
// dependencies and macros form.
#include "service/private/ParseToolConfig.h"
#include "service/private/ParseUpdateInfo.h"
#include "startup/VersionRange.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using service::ParseUpdateInfo;

// Items of the package and of every dependency below it, each expanded once with the macros
// its users add first; a self-referential macro table must end as well.
size_t expandAll(const SmartPtr<melko::Package>& package)
{
    hx::ErrorID error = hx::NoError;
    const SmartPtr<melko::Package::ItemList> items = package->resolvePackage(&error);
    size_t expanded = 0;
    for (const SmartPtr<melko::Item>& item : *items) {
        melko::Item::Macros macros = item->macros();
        macros.emplace(melko::Item::cVersionMacro, item->minVersion().asString() + "$(version)");
        macros.emplace(melko::Item::cLocalrepositoryMacro, "/repository/$(localrepository)");
        expanded += ParseUpdateInfo::replaceMacros(item->local(), macros).size();
        expanded += ParseUpdateInfo::replaceMacros(item->remote(), macros).size();
    }
    return expanded;
}

// The tool of any name, its item's texts expanded with a self-referential "$(version)".
void readTool(const std::string& text)
{
    const service::ParseToolConfig tools(text);
    melko::ProductInfo any;
    any.setApplicationName("*");
    hx::ErrorID error = hx::NoError;
    const SmartPtr<melko::ToolPackage> tool = tools.findPackage(&error, any);
    if (!tool) {
        if (error != hx::hx_UpdateInfoNotFound)
            std::abort();
        return;
    }
    // As the tool lookup hands the tool out: "$(version)" set, local and remote expanded.
    if (tool->mItem)
        tool->mItem->expandedWith(melko::Item::cVersionMacro, tool->mItem->minVersion().asString() + "$(version)");
    tools.getRepositoryPath(tool->mProduct.getApplicationName());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    readTool(text);
    const ParseUpdateInfo parser(text);
    const auto range = melko::createVersionRange("*", "*");
    const std::vector<SmartPtr<melko::Package>> packages =
        parser.findPackages(melko::osDontCare, melko::dontCare, melko::roleDontCare, range);
    for (const SmartPtr<melko::Package>& package : packages) {
        hx::ErrorID error = hx::NoError;
        melko::ProductInfo product;
        product.merge(package->mProduct.getApplicationName(), package->mProduct.getOs(),
                      package->mProduct.getFlavour());
        if (!parser.findPackage(&error, product) && !error)
            std::abort(); // a package that was found once is found by its own name, or an error says why
        expandAll(package);
        parser.getRepositoryPath(package->mProduct.getApplicationName());
    }
    hx::ErrorID error = hx::NoError;
    if (!parser.findPackage(&error, melko::osLinux, melko::release, melko::guest, range) &&
        error != hx::hx_UpdateInfoNotFound)
        std::abort();
    return 0;
}
