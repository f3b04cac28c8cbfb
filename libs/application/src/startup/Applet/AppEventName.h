#pragma once
// The application events' names; their values are the Qt event types of the events the
// applet's views, trays and states exchange. The name table is constant; any thread.

#include <cstdint>
#include <iosfwd>

namespace application {

enum AppEventName : int {
    CLOSE_VIEW_EVENT = 1001,
    ENTER_INQUIRY_EVENT = 1002,
    ENTER_WAIT_FOR_SUPPORTER_EVENT = 1003,
    ENTER_SESSION_EVENT = 1004,
    LEAVE_SESSION_EVENT = 1005,
    CONNECT_TO_EVENT = 1006,
    LOST_RIGHT_TO_LIFE = 1007,
    SWITCH_PRODUCT_GENERATION = 1008,
    DECISION_NO = 1009,
    DECISION_YES = 1010,
    ERROR_EVENT = 1011,
    DONE_EVENT = 1012,
    RH_SESSION_DONE_EVENT = 1013,
    ADHOC_SESSION_DONE_EVENT = 1014,
    CANCEL_EVENT = 1015,
    QUIT_EVENT = 1016,
    QUIT_IF_START_SCREEN_EVENT = 1017,
    UI_RESTORE = 1018,
    UI_MINIMIZE = 1019,
    UI_HIDE_TO_TRAY = 1020,
    ENTER_WORKSPACE_EVENT = 1021,
    LEAVE_WORKSPACE_EVENT = 1022,
    RECONNECT_BY_RESTART_REQUEST_EVENT = 1023,
    RESTART_EVENT = 1024,
    SHOW_SESSION_WITHIN_TABBED_VIEWER = 1025,
    CHANGE_SESSION_VIEWER = 1026,
    CHAT_GLOBAL_AMOUT_CHANGE = 1027,
    ENTER_SHOW_START_REMOTE_SUPPORT = 1028,
    ENTER_SHOW_START_REQUEST_SUPPORT = 1029,
    CHANGE_WINDOW_SIZE_TO_BIGGEST = 1030,
    CHANGE_MAIN_WINDOW_HEIGHT = 1031,
    CURRENT_COMPANY_ACCOUNT = 1032,
    ENTER_SHOW_INPUT_SUPPORT_REQUEST = 1033,
    ENTER_SHOW_WAITING_SCREEN = 1034,
    ENTER_SHOW_IN_REMOTE_ACCESS = 1035,
    ENTER_SHOW_CHAT = 1036,
    ENTER_SHOW_SUPPORTER_DISCONNECT = 1037,
    ENTER_SHOW_SUPPORTCENTER_VIEW = 1038,
    LEAVE_DETAIL_VIEW = 1039,
    ENTER_SHOW_NEW_SUPPORT_DETAILS = 1040,
    ENTER_SHOW_SUPPORT_DETAILS_VIEW = 1041,
    ENTER_SHOW_EDIT_INQUIRY = 1042,
    ENTER_SHOW_INQUIRY_COUNTDOWN_VIEW = 1043,
    NOTIFY_FOR_OPEN_COMMENTS = 1044,
    NOTIFY_FOR_NEW_COMMENTS = 1045,
    SHOW_FULLSCREEN_MODE = 1046,
    LEAVE_FULLSCREEN_MODE = 1047,
    CREATE_NEW_REMOTE_ACCESS = 1048,
    CREATE_NEW_PRESENTATION = 1049,
    APP_STARTS_TO_SHUT_DOWN = 1052,
    // No event: an endpoint's last sent type before its first post.
    NO_APP_EVENT = 1053,
};

// Whether a Qt event type lies in the range of application events (1001 to 1052).
inline bool isAppEventType(int type)
{
    return static_cast<uint16_t>(type - CLOSE_VIEW_EVENT) <= APP_STARTS_TO_SHUT_DOWN - CLOSE_VIEW_EVENT;
}

// A value without a name is written "unknown AppEventName id (<value>)".
std::ostream& operator<<(std::ostream& os, AppEventName name);
// Reads one word; a word that names no event sets the fail bit and leaves name unchanged.
std::istream& operator>>(std::istream& is, AppEventName& name);

} // namespace application
