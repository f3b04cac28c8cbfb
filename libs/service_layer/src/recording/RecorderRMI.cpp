#include "recording/RecorderRMI.h"

#include "log/FullLog.h"

namespace service::recording {

void RecorderRMI::describe(sl::ClassDescription<RecorderRMI>& c)
{
    c.base<sl::IExternizable>();
    c.behaviour(sl::IS_INTERFACE);
}

void RecorderRMI::setStreamDataSource(const std::string&, const SmartPtr<sl::presentation::WeakReferenceData>&,
                                      const SmartPtr<sl::IExternizable>&, int)
{
}

void RecorderRMI::startRecording(const std::string& recordingFile, const std::string&, uint32_t, bool)
{
    hx::FullLog(hx::LogWarning) << "session recording not available: nothing is written to '" << recordingFile
                                << "'";
}

void RecorderRMI::pause(bool)
{
}

void RecorderRMI::stopRecording()
{
}

void FlashRecorderServer::describe(sl::ClassDescription<FlashRecorderServer>& c)
{
    c.base<RecorderRMI>();
    c.behaviour(sl::IS_SERVER);
    c.xmlName("Recorder");
}

} // namespace service::recording
