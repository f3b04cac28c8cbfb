#pragma once
// The customer's confirmations before a remote-support session or a support case is left,
// ended, closed or deleted: each a yes/no question with a fixed title, icon and text, where only
// "Ja" leads anywhere ("Nein" and Escape run nothing). Every call opens a new dialog and answers
// it, for an owner that closes a question it no longer means; a dialog with a parent is modal.
// Main thread only.

#include <boost/function.hpp>

class QUVbasicDialog;
class QWidget;

class RequestSingleSessionClose {
public:
    using YesAction = boost::function<void()>;

    static QUVbasicDialog* createAndShowForSessionLeaveToSummaryOfSupportCase(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForSessionLeaveToCloseModuleOfSupportCase(QWidget* parent,
                                                                                  const YesAction& yes);
    static QUVbasicDialog* createAndShowForSessionLeaveToSummary(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForSessionLeaveToCloseModule(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForSessionClose(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers(QWidget* parent,
                                                                                                  const YesAction& yes);
    static QUVbasicDialog*
    createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForSessionLeaveToSummary_wActiveFileTransfers(QWidget* parent,
                                                                                      const YesAction& yes);
    static QUVbasicDialog* createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers(QWidget* parent,
                                                                                          const YesAction& yes);
    static QUVbasicDialog* createAndShowForOnlyRemoteAccess(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForOnlyPresentation(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForCloseInquiryBySupporter(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForCloseInquiryByClient(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowForRemoveInquiry(QWidget* parent, const YesAction& yes);
    static QUVbasicDialog* createAndShowAskForRemoteAccessCloseWithActiveProcesses(QWidget* parent,
                                                                                   const YesAction& yes);
    static QUVbasicDialog* createAndShowAskForPresentationCloseWithActiveProcesses(QWidget* parent,
                                                                                   const YesAction& yes);
};
