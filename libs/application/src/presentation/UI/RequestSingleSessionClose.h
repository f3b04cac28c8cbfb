#pragma once
// The customer's confirmations before a remote-support session or a support case is left,
// ended, closed or deleted: each a yes/no question with a fixed title, icon and text, where only
// "Ja" leads anywhere ("Nein" and Escape run nothing). Every call opens a new dialog; a dialog
// with a parent is modal. Main thread only.

#include <boost/function.hpp>

class QWidget;

class RequestSingleSessionClose {
public:
    using YesAction = boost::function<void()>;

    static void createAndShowForSessionLeaveToSummaryOfSupportCase(QWidget* parent, const YesAction& yes);
    static void createAndShowForSessionLeaveToCloseModuleOfSupportCase(QWidget* parent, const YesAction& yes);
    static void createAndShowForSessionLeaveToSummary(QWidget* parent, const YesAction& yes);
    static void createAndShowForSessionLeaveToCloseModule(QWidget* parent, const YesAction& yes);
    static void createAndShowForSessionClose(QWidget* parent, const YesAction& yes);
    static void createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers(QWidget* parent,
                                                                                         const YesAction& yes);
    static void createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers(QWidget* parent,
                                                                                             const YesAction& yes);
    static void createAndShowForSessionLeaveToSummary_wActiveFileTransfers(QWidget* parent, const YesAction& yes);
    static void createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers(QWidget* parent,
                                                                                const YesAction& yes);
    static void createAndShowForOnlyRemoteAccess(QWidget* parent, const YesAction& yes);
    static void createAndShowForOnlyPresentation(QWidget* parent, const YesAction& yes);
    static void createAndShowForCloseInquiryBySupporter(QWidget* parent, const YesAction& yes);
    static void createAndShowForCloseInquiryByClient(QWidget* parent, const YesAction& yes);
    static void createAndShowForRemoveInquiry(QWidget* parent, const YesAction& yes);
    static void createAndShowAskForRemoteAccessCloseWithActiveProcesses(QWidget* parent, const YesAction& yes);
    static void createAndShowAskForPresentationCloseWithActiveProcesses(QWidget* parent, const YesAction& yes);
};
