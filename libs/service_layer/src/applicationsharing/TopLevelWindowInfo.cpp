#include "applicationsharing/TopLevelWindowInfo.h"

#include <ostream>
#include <sstream>

namespace service {

namespace {

// The type word whose windows can be made fully transparent.
constexpr uint32_t cLayeredWindowType = 0x20;
constexpr unsigned char cFullyTransparent = 255;

std::ostream& topLevelWindowHeadLine(std::ostream& out, const TopLevelWindowInfo& window)
{
    return out << "    Window '" << window.GetWindowName() << "' on '" << window.GetDesktopName() << "'" << std::endl;
}

} // namespace

bool TopLevelWindowInfo::IsVisible() const
{
    if (GetWindowRegion().NumRects() == 0)
        return false;
    return (mType & cLayeredWindowType) == 0 || GetTransparency() != cFullyTransparent;
}

std::string TopLevelWindowInfo::toString() const
{
    std::ostringstream out;
    topLevelWindowHeadLine(out, *this);
    out << "        Filename:     '" << GetFileName() << "'" << std::endl;
    out << "        Classname:    '" << GetClassName() << "'" << std::endl;
    out << "        Allow Single Capturing: " << (AllowsSingleWindowCapturing() ? 1 : 0) << std::endl;
    out << "        Display Area: " << GetDisplayArea() << std::endl;
    out << "        Position:     " << GetWindowPos() << std::endl;
    out << "        Transparency: " << static_cast<unsigned>(GetTransparency()) << std::endl;
    out << "        Type:         0x" << std::hex << mType << std::dec;
    if (IsVisible())
        out << "        is visible";
    return out.str();
}

std::string TopLevelWindowInfo::toStringShort() const
{
    std::ostringstream out;
    topLevelWindowHeadLine(out, *this);
    out << "        Display Area: " << GetDisplayArea() << std::endl;
    out << (IsVisible() ? "        is visible" : "        is NOT visible");
    return out.str();
}

std::string TopLevelWindowInfo::toStringComplete() const
{
    std::ostringstream out;
    out << toString() << std::endl;
    out << "        Id:           " << GetSystemWindowHandle() << std::endl;
    out << "        ZValue:       " << GetZValue();
    return out.str();
}

const hx::EnumNames& enumNames(TopLevelWindowInfo::WindowChange)
{
    using W = TopLevelWindowInfo;
    static const hx::EnumNames names("TopLevelWindowInfo_WindowChange",
                                     {{W::NoChange, "NoChange"},
                                      {W::CreatedWindow, "CreatedWindow"},
                                      {W::RemovedWindow, "RemovedWindow"},
                                      {W::CreatedApplication, "CreatedApplication"},
                                      {W::RemovedApplication, "RemovedApplication"},
                                      {W::ChangedPosition, "ChangedPosition"},
                                      {W::ChangedRegion, "ChangedRegion"},
                                      {W::ChangedContent, "ChangedContent"},
                                      {W::ChangedZValue, "ChangedZValue"},
                                      {W::ChangedTitle, "ChangedTitle"},
                                      {W::ChangedTransparency, "ChangedTransparency"},
                                      {W::ChangedBackground, "ChangedBackground"},
                                      {W::EnterSizeMove, "EnterSizeMove"},
                                      {W::ExitSizeMove, "ExitSizeMove"},
                                      {W::ChangedFocus, "ChangedFocus"},
                                      {W::ChangedVisibility, "ChangedVisibility"},
                                      {W::ChangedWindowType, "ChangedWindowType"},
                                      {W::ChangedWorkspace, "ChangedWorkspace"},
                                      {W::ChangedMemorySize, "ChangedMemorySize"},
                                      {W::FilesDroped, "FilesDroped"},
                                      {W::StartUpdateSeq, "StartUpdateSeq"},
                                      {W::StopUpdateSeq, "StopUpdateSeq"},
                                      {W::ChangedWindowProperties, "ChangedWindowProperties"},
                                      {W::AllChanged, "AllChanged"}});
    return names;
}

std::ostream& TopLevelWindowInfoList::operator<<(std::ostream& out) const
{
    std::list<unsigned> handles;
    GetWindowList(handles);
    for (unsigned handle : handles) {
        const SmartPtr<TopLevelWindowInfo> window = GetWindow(handle);
        if (window.get())
            out << window->toStringShort() << std::endl;
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const TopLevelWindowInfoList& list) { return list << out; }

} // namespace service
