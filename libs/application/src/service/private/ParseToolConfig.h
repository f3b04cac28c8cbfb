#pragma once
// The reader of a tool configuration ("toolconfig"): the tool package that fits a product,
// with its first item, start parameters, configuration-file filter, the TLX flag and its
// display name in the language of the default locale (else English). Every lookup walks the
// document afresh and returns a new record.

#include "service/private/DescriptionDocument.h"
#include "startup/ProductInfo.h"
#include "startup/ToolPackage.h"

namespace service {

class ParseToolConfig : public DescriptionDocument {
public:
    static constexpr const char* cRoot = "toolconfig";

    explicit ParseToolConfig(const std::string& text = std::string());

    // The first tool whose name fits the product's name as a pattern, of its OS and flavour,
    // any role and version; empty with hx_UpdateInfoNotFound merged into *error when none.
    SmartPtr<melko::ToolPackage> findPackage(hx::ErrorID* error, const melko::ProductInfo& product) const;
    // The tool of a "package" node; empty for the null node.
    SmartPtr<melko::ToolPackage> resolvePackage(hx::ErrorID* error, const xml::Node& package) const;

private:
    static std::string displayName(const xml::Node& package);
};

} // namespace service
