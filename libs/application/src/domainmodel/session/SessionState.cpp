#include "domainmodel/session/SessionState.h"

namespace application::dm {

const hx::EnumNames& enumNames(SessionState)
{
    static const hx::EnumNames names("SessionState", {{SESSION_CLOSED, "SESSION_CLOSED"},
                                                      {SESSION_STOPPING_RECORD, "SESSION_STOPPING_RECORD"},
                                                      {SESSION_START_COLLECTING_COMMENTS, "SESSION_START_COLLECTING_COMMENTS"},
                                                      {SESSION_COLLECTING_INQUIRY_COMMENTS, "SESSION_COLLECTING_INQUIRY_COMMENTS"},
                                                      {SESSION_COLLECTING_COMMENTS, "SESSION_COLLECTING_COMMENTS"},
                                                      {SESSION_GENERATE_REPORT, "SESSION_GENERATE_REPORT"},
                                                      {SESSION_GENERATING_REPORT, "SESSION_GENERATING_REPORT"},
                                                      {SESSION_OPEN, "SESSION_OPEN"}});
    return names;
}

} // namespace application::dm
