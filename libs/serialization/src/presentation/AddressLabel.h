#pragma once
// The address of one remote call. This is the part a message reads when it writes a call:
// what is called (the target object's path, the method, whether the method is static). The
// remote-object layer adds where the call goes (channels, roles, transport properties).

#include <string>
#include <utility>

namespace sl {

class AddressLabel {
public:
    AddressLabel() = default;
    AddressLabel(std::string path, std::string method, bool isStatic = false)
        : mPath(std::move(path)), mMethod(std::move(method)), mIsStatic(isStatic)
    {
    }

    const std::string& path() const { return mPath; }
    const std::string& method() const { return mMethod; }
    bool isStatic() const { return mIsStatic; }

    void setPath(const std::string& path) { mPath = path; }
    void setMethod(const std::string& method) { mMethod = method; }
    void setStatic(bool isStatic) { mIsStatic = isStatic; }

private:
    std::string mPath;
    std::string mMethod;
    bool mIsStatic = false;
};

} // namespace sl
