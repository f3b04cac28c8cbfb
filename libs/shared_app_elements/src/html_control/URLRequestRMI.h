#pragma once
// The remotable request that tells an HTML view which address to load. Its one remote method
// replaces the address. Its type record names the declaration the request's peers know it by.

#include "presentation/ClassRecord.h"
#include "presentation/IExternizable.h"

#include <string>

namespace app_elements::window {

class URLRequestRMI : public sl::IExternizable {
public:
    using ReflectedSelf = URLRequestRMI;

    URLRequestRMI() = default;
    explicit URLRequestRMI(const std::string& uri) : mUri(uri) {}
    ~URLRequestRMI() override;

    void setUriRequest(const std::string& uri);
    const std::string& uri() const { return mUri; }

    // Reflection: the record is built on first use under the type-creation lock.
    static sl::TypeInfo* getStaticTypeInfo();
    static sl::TypeInfo* GetTypeInfoLocation();
    static const std::string& GetDeclPos();
    static int GetDeclLine();
    static sl::ISerializable* CreateClass_(const std::string& instanceName, sl::BehaviourTraitsConstants behaviour,
                                           bool flag, unsigned first, unsigned second);
    static void describe(sl::ClassDescription<URLRequestRMI>& c);
    const sl::TypeInfo* initTypeInfo() const override;

    std::string mUri;
};

} // namespace app_elements::window
