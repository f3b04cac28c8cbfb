#include "bitmap_compression/ClassifierProfile.h"

#include <atomic>

namespace service::bmp_processing {

namespace {

std::atomic<bool> gClassifierSchemaWritten{false};
std::atomic<unsigned> gClassifierProfileRuns{0};

} // namespace

std::string ClassifierProfile::schemaRecord()
{
    return "<xs:complexType name=\"service_layer_SortedPixelClouds\">"
           "<xs:attribute name=\"CpuUsageByInputClassification\" type=\"xs:int\" use=\"required\"/>"
           "<xs:attribute name=\"CpuUsageByAssignInputToClouds\" type=\"xs:int\" use=\"required\"/>"
           "<xs:attribute name=\"CpuUsageByCreatingFinalClouds\" type=\"xs:int\" use=\"required\"/>"
           "<xs:attribute name=\"CpuUsageByFillJpegLayer\" type=\"xs:int\" use=\"required\"/>"
           "<xs:attribute name=\"CpuUsageByFillLosslessLayer\" type=\"xs:int\" use=\"required\"/>"
           "</xs:complexType>\n";
}

std::vector<std::string> ClassifierProfile::start(uint64_t nowMs)
{
    std::vector<std::string> records;
    mStartMs = nowMs;
    if (!gClassifierSchemaWritten.exchange(true))
        records.push_back(schemaRecord());
    mName = "SortedPixelClouds_session_" + std::to_string(++gClassifierProfileRuns);
    records.push_back("<xs:element name=\"" + mName + "\" type=\"service_layer_SortedPixelClouds\"/>");
    return records;
}

std::string ClassifierProfile::record(uint64_t nowMs)
{
    // Equal low words mean no measurable time passed; 1 keeps the division defined.
    const uint64_t elapsedMs =
        static_cast<uint32_t>(nowMs) == static_cast<uint32_t>(mStartMs) ? 1 : nowMs - mStartMs;
    std::string text = "\"" + mName + "\"";
    for (hx::time::StopWatchCounter& counter : mCounters) {
        text += " " + std::to_string(counter.total / 10 / elapsedMs);
        counter = hx::time::StopWatchCounter();
    }
    text += "\n";
    mStartMs = nowMs;
    return text;
}

} // namespace service::bmp_processing
