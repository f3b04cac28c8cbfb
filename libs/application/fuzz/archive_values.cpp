// Values of the support-case archive from the server: whatever text an entry holds (no JSON,
// Base64 with foreign characters, raw deflate data, a stream inflating far beyond the limit),
// the archive answers null or an archived case, lists only what reads, and a case it answers
// is stored again and reads back as that case.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiryArchived.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using application::dm::InquiriesArchive;
using application::dm::InquiryArchived;
using application::dm::InquiryIdentity;
using application::dm::ServerDO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SmartPtr<InquiriesArchive> archive(new InquiriesArchive);
    archive->combine(ServerDO::Values{{"Inquiry{TILDE}f", text}}, "1.0");

    const SmartPtr<InquiryArchived> archived = archive->archivedInquiry(InquiryIdentity("Inquiry~f"));
    if (archive->inquiryArchives().size() != (archived ? 1u : 0u) ||
        archive->archivedInquiryIdentities().size() != (archived ? 1u : 0u) || archive->inquiryIdentities().size() != 1)
        std::abort();
    if (!archived || archived->inquiryIdentity().empty())
        return 0;
    SmartPtr<InquiriesArchive> again(new InquiriesArchive);
    again->syncInquiry(archived);
    const std::vector<SmartPtr<InquiryArchived>> reread = again->inquiryArchives();
    if (reread.size() != 1 || reread[0]->inquiryIdentity() != archived->inquiryIdentity() ||
        reread[0]->descriptionTitle() != archived->descriptionTitle() ||
        reread[0]->persistentValues() != archived->persistentValues())
        std::abort();
    return 0;
}
