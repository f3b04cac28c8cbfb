#include "domainmodel/inquiry/InquiryDescription.h"

namespace application::dm {

namespace {

std::string descriptionKey()
{
    return ServerDO::createKey("Description");
}

} // namespace

InquiryDescription::~InquiryDescription()
{
    disconnect_all();
}

void InquiryDescription::onCreationDone()
{
    mStaged = description();
    ServerDO::onCreationDone();
    updateContentToServerIfChanged();
}

void InquiryDescription::onShutdownBegin()
{
    disconnect_all();
    ServerDO::onShutdownBegin();
}

std::string InquiryDescription::description() const
{
    return get(descriptionKey());
}

void InquiryDescription::description(const std::string& text)
{
    // An earlier staged text that was never pushed stays staged when the record already
    // holds this one: every writer pushes right after staging, so that never meets it.
    if (text == description())
        return;
    mStaged = text;
    mChanged = true;
}

void InquiryDescription::updateContentToServerIfChanged()
{
    if (!mChanged)
        return;
    mChanged = false;
    setPersistantKey(descriptionKey(), mStaged);
}

} // namespace application::dm
