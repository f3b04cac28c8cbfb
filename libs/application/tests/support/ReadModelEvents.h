#pragma once
// Counts the change events a support case's read model raises, per kind, and keeps the last
// argument of each reference event; also, as "case", the change announcements of a support case
// it is told to follow. Lives on the read model's thread.

#include "domainmodel/inquiry/InquiryRdModelProjection.h"

#include <map>
#include <string>

namespace test_support {

class ReadModelEvents : public hx::delegate::CallBack {
public:
    using Counts = std::map<std::string, int>;

    ~ReadModelEvents() override { disconnect_all(); }

    void follow(application::dm::InquiryRdModelProjection& model)
    {
        model.supporterChangedEvent().connect(this, &ReadModelEvents::onSupporter);
        model.clientChangedEvent().connect(this, &ReadModelEvents::onClient);
        model.sessionChangedEvent().connect(this, &ReadModelEvents::onSession);
        model.chatChangedEvent().connect(this, &ReadModelEvents::onChat);
        model.historyChangedEvent().connect(this, &ReadModelEvents::onHistory);
        model.notesChangedEvent().connect(this, &ReadModelEvents::onNotes);
        model.inquiryModelChangedEvent().connect(this, &ReadModelEvents::onModel);
    }
    void followCase(hx::delegate::Observable& inquiry) { inquiry.getChangeEvent().connect(this, &ReadModelEvents::onCase); }
    // The counts since the last call; kinds that were not raised are absent.
    Counts take()
    {
        Counts taken;
        taken.swap(counts);
        return taken;
    }

    void onCase() { ++counts["case"]; }
    void onSupporter(const SmartPtr<application::dm::Supporter>& now)
    {
        ++counts["supporter"];
        supporter = now;
    }
    void onClient(const SmartPtr<application::dm::LoggedOnUser>& now)
    {
        ++counts["client"];
        client = now;
    }
    void onSession(const SmartPtr<application::dm::Session>& now)
    {
        ++counts["session"];
        session = now;
    }
    void onChat(const SmartPtr<application::dm::Chat>&) { ++counts["chat"]; }
    void onHistory(const SmartPtr<application::dm::Chat>&) { ++counts["history"]; }
    void onNotes(const SmartPtr<application::dm::Chat>&) { ++counts["notes"]; }
    void onModel(const SmartPtr<application::dm::InquiryRdModelProjection>& model)
    {
        ++counts["model"];
        lastModel = model.get();
    }

    Counts counts;
    SmartPtr<application::dm::Supporter> supporter;
    SmartPtr<application::dm::LoggedOnUser> client;
    SmartPtr<application::dm::Session> session;
    const application::dm::InquiryRdModelProjection* lastModel = nullptr;
};

} // namespace test_support
