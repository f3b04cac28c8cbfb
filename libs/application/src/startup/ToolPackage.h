#pragma once
// melko::ToolPackage: an external tool as the tool configuration describes it: its product
// texts, its one item, the parameters and configuration-file filter its users start it with,
// its display name in the system's language and whether it needs the TLX add-on. Filled by
// the tool configuration's reader, then only read.

#include "smart_ptr/SmartPtr.h"
#include "startup/Item.h"
#include "startup/ProductInfo.h"

#include <string>

namespace melko {

class ToolPackage : public hx::smart_ptr::Obj {
public:
    ProductInfo mProduct;
    // Empty for a tool without an item; the three fields below are set only with it.
    SmartPtr<Item> mItem;
    std::string mStartParams;
    std::string mConfigFileFilter;
    bool mNeedsTLX = false;
    std::string mDisplayName;
};

} // namespace melko
