#include "startup/Applet/AppEventName.h"

#include <istream>
#include <map>
#include <ostream>
#include <string>

namespace application {

namespace {

#define APP_EVENT_NAME(name) {name, #name}
const std::map<int, std::string>& names()
{
    static const std::map<int, std::string> table{
        APP_EVENT_NAME(CLOSE_VIEW_EVENT), APP_EVENT_NAME(ENTER_INQUIRY_EVENT),
        APP_EVENT_NAME(ENTER_WAIT_FOR_SUPPORTER_EVENT), APP_EVENT_NAME(ENTER_SESSION_EVENT),
        APP_EVENT_NAME(LEAVE_SESSION_EVENT), APP_EVENT_NAME(CONNECT_TO_EVENT), APP_EVENT_NAME(LOST_RIGHT_TO_LIFE),
        APP_EVENT_NAME(SWITCH_PRODUCT_GENERATION), APP_EVENT_NAME(DECISION_NO), APP_EVENT_NAME(DECISION_YES),
        APP_EVENT_NAME(ERROR_EVENT), APP_EVENT_NAME(DONE_EVENT), APP_EVENT_NAME(RH_SESSION_DONE_EVENT),
        APP_EVENT_NAME(ADHOC_SESSION_DONE_EVENT), APP_EVENT_NAME(CANCEL_EVENT), APP_EVENT_NAME(QUIT_EVENT),
        APP_EVENT_NAME(QUIT_IF_START_SCREEN_EVENT), APP_EVENT_NAME(UI_RESTORE), APP_EVENT_NAME(UI_MINIMIZE),
        APP_EVENT_NAME(UI_HIDE_TO_TRAY), APP_EVENT_NAME(ENTER_WORKSPACE_EVENT), APP_EVENT_NAME(LEAVE_WORKSPACE_EVENT),
        APP_EVENT_NAME(RECONNECT_BY_RESTART_REQUEST_EVENT), APP_EVENT_NAME(RESTART_EVENT),
        APP_EVENT_NAME(SHOW_SESSION_WITHIN_TABBED_VIEWER), APP_EVENT_NAME(CHANGE_SESSION_VIEWER),
        APP_EVENT_NAME(CHAT_GLOBAL_AMOUT_CHANGE), APP_EVENT_NAME(ENTER_SHOW_START_REMOTE_SUPPORT),
        APP_EVENT_NAME(ENTER_SHOW_START_REQUEST_SUPPORT), APP_EVENT_NAME(CHANGE_WINDOW_SIZE_TO_BIGGEST),
        APP_EVENT_NAME(CHANGE_MAIN_WINDOW_HEIGHT), APP_EVENT_NAME(CURRENT_COMPANY_ACCOUNT),
        APP_EVENT_NAME(ENTER_SHOW_INPUT_SUPPORT_REQUEST), APP_EVENT_NAME(ENTER_SHOW_WAITING_SCREEN),
        APP_EVENT_NAME(ENTER_SHOW_IN_REMOTE_ACCESS), APP_EVENT_NAME(ENTER_SHOW_CHAT),
        APP_EVENT_NAME(ENTER_SHOW_SUPPORTER_DISCONNECT), APP_EVENT_NAME(ENTER_SHOW_SUPPORTCENTER_VIEW),
        APP_EVENT_NAME(LEAVE_DETAIL_VIEW), APP_EVENT_NAME(ENTER_SHOW_NEW_SUPPORT_DETAILS),
        APP_EVENT_NAME(ENTER_SHOW_SUPPORT_DETAILS_VIEW), APP_EVENT_NAME(ENTER_SHOW_EDIT_INQUIRY),
        APP_EVENT_NAME(ENTER_SHOW_INQUIRY_COUNTDOWN_VIEW), APP_EVENT_NAME(NOTIFY_FOR_OPEN_COMMENTS),
        APP_EVENT_NAME(NOTIFY_FOR_NEW_COMMENTS), APP_EVENT_NAME(SHOW_FULLSCREEN_MODE),
        APP_EVENT_NAME(LEAVE_FULLSCREEN_MODE), APP_EVENT_NAME(CREATE_NEW_REMOTE_ACCESS),
        APP_EVENT_NAME(CREATE_NEW_PRESENTATION), APP_EVENT_NAME(APP_STARTS_TO_SHUT_DOWN),
    };
    return table;
}
#undef APP_EVENT_NAME

} // namespace

std::ostream& operator<<(std::ostream& os, AppEventName name)
{
    auto found = names().find(name);
    if (found == names().end())
        return os << "unknown AppEventName id (" << static_cast<int>(name) << ")";
    return os << found->second;
}

std::istream& operator>>(std::istream& is, AppEventName& name)
{
    static const std::map<std::string, int> values = [] {
        std::map<std::string, int> reverse;
        for (const auto& entry : names())
            reverse.emplace(entry.second, entry.first);
        return reverse;
    }();
    std::string word;
    if (!(is >> word))
        return is;
    auto found = values.find(word);
    if (found == values.end())
        is.setstate(std::ios::failbit);
    else
        name = static_cast<AppEventName>(found->second);
    return is;
}

} // namespace application
