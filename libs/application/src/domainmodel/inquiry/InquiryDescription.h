#pragma once
// The free text that describes a support case, kept in a server record of its own
// ("InquiryDescription" 1.0) with the single persistent key "Description", whose value is the
// text exactly as written. A writer stages a text and then pushes it; only a text that differs
// from the record's value is staged at all. Readers see the record's value, never the staged
// text. The case names this record by its identity, which shares the case's name part.
// Owner thread (the main thread) only.

#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class InquiryDescription : public ServerDO {
public:
    ~InquiryDescription() override;

    static std::string type() { return "InquiryDescription"; }
    std::string getType() const override { return type(); }
    std::string getVersion() const override { return "1.0"; }
    // Takes the loaded value as the staged text, then pushes what was staged before.
    void onCreationDone() override;
    void onShutdownBegin() override;

    // The record's value; empty when the record has no such key.
    std::string description() const;
    // Stages the text unless the record holds it already; pushes and announces nothing.
    void description(const std::string& text);
    // Writes the staged text into the record when one is waiting.
    void updateContentToServerIfChanged();

private:
    std::string mStaged;
    bool mChanged = false;
};

} // namespace application::dm
