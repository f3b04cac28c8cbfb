#pragma once
// Every state the applet builds its machines from, each in a header of its own.

#include "applet/AdHoc_InquiryEndState.h"
#include "applet/AdHoc_RemoteAccessState.h"
#include "applet/AdHoc_StartScreenState.h"
#include "applet/AdHoc_WaitingState.h"
#include "applet/CheckForAndInstallUpdatesState.h"
#include "applet/CheckServerChangeState.h"
#include "applet/EndScreenState.h"
#include "applet/RH_AwaitSessionState.h"
#include "applet/RH_InquiryEndState.h"
#include "applet/RH_StartScreenState.h"
#include "applet/RH_SupportSessionState.h"
#include "applet/RH_WaitingState.h"
#include "applet/ShowNotConfirmedInquiryAbstractsState.h"
#include "applet/SwitchProductVersionState.h"
