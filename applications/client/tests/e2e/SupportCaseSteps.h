#pragma once
// The words the support-case scenario and its two party processes (the supporter's and the
// customer's, both this test program run again) exchange. The test writes one request a line
// to a party's standard input: the step's word, then its values, separated by spaces. The party
// does its side of the step, checks it, and answers on its standard output with one line:
// "passed <step>" and the values it found, or "failed <step>" after its failure messages; a step
// may write a progress line before that.

namespace support_case {

// The environment variable that names a party's role: cSupporter or cCustomer.
constexpr const char* cRoleVariable = "MELKO_SUPPORT_CASE_ROLE";
constexpr const char* cSupporter = "supporter";
constexpr const char* cCustomer = "customer";
// The environment variable that, when set, has a party reach the server's RPC front directly
// rather than through an `ssh -D` forward of the server's sshd, so that the sshd's faults leave
// it alone.
constexpr const char* cDirectVariable = "MELKO_SUPPORT_CASE_DIRECT";
// The environment variable that names the folder in which the supporter makes the folder of his
// session logs.
constexpr const char* cSessionLogsVariable = "MELKO_SUPPORT_CASE_SESSION_LOGS";

// Answer prefixes.
constexpr const char* cPassed = "passed";
constexpr const char* cFailed = "failed";
// The party has its connection and its user, whose address follows: sent once, before any
// request.
constexpr const char* cReady = "ready";

// The supporter's steps.
constexpr const char* cCreateCase = "create-case";       // -> case identity, session number, case number
constexpr const char* cGreet = "greet";                  // customer's address
constexpr const char* cReadChat = "read-chat";           // customer's address
constexpr const char* cReadLine = "read-line";           // the words of a line the conversation holds
constexpr const char* cCustomerAddress = "customer-address"; // -> the first client's user address
constexpr const char* cScreenAsked = "screen-asked";     // customer's address
constexpr const char* cPresenter = "presenter";          // customer's address
constexpr const char* cCloseSession = "close-session";   // -> log file, index file
constexpr const char* cCloseCase = "close-case";         // -> company archive's record key
constexpr const char* cFirstClient = "first-client";     // -> the joined customer's computer identity
constexpr const char* cReleaseCase = "release-case";     // the case stays open, claimed by no supporter
constexpr const char* cTakeCase = "take-case";           // the supporter takes the released case
constexpr const char* cCompanyNumber = "company-number"; // -> the number customers file requests with
constexpr const char* cRequestListed = "request-listed"; // -> a customer's request in the list: its
                                                         //    case identity, then its sender's name
constexpr const char* cRequestWithdrawn = "request-withdrawn"; // the request's customer left, it is closed
constexpr const char* cEndPage = "end-page";             // the company's end page and colours for its customers
constexpr const char* cAskScreen = "ask-screen";         // the supporter asks the first client for his screen
constexpr const char* cPresenting = "presenting";        // the first client presents, the supporter takes control
constexpr const char* cScreenStopped = "screen-stopped"; // nobody presents any more
constexpr const char* cAskInstall = "ask-install";       // the supporter asks the first client to install
                                                         //    a Rareri-Doza for his company -> its name
constexpr const char* cInstallAnswered = "install-answered"; // -> "done", or the request's error number
constexpr const char* cOpenAccess = "open-access";       // a computer's name -> the case identity: the
                                                         //    supporter opens an access session on the
                                                         //    Rareri-Doza of that computer and joins its
                                                         //    logged-on user to it; the Rareri-Doza
                                                         //    stays in front as it enters the session
constexpr const char* cJoinAnswered = "join-answered";   // a progress line of open-access: the joined
                                                         //    user has answered the join
constexpr const char* cControl = "control";              // the supporter controls the joined user's computer
constexpr const char* cEndAccess = "end-access";         // the supporter closes the access session and its case

// The customer's steps.
constexpr const char* cJoin = "join";                    // session number -> case identity
constexpr const char* cChat = "chat";                    // supporter's address
constexpr const char* cAnswerScreen = "answer-screen";   // supporter's address
constexpr const char* cSessionClosed = "session-closed";
constexpr const char* cSummary = "summary";              // -> kept summary's identifier
constexpr const char* cConfirm = "confirm";              // kept summary's identifier

// Both parties: the end of the run.
constexpr const char* cEnd = "end";

// The company's end page, which a customer's program opens when he quits after a case.
constexpr const char* cEndPageAddress = "https://end.example/danke";
// The company's colours, which the summary of a case shows its customer in.
constexpr const char* cCompanyColour = "#1e6e50";
constexpr const char* cCompanyTextColour = "#fff2cc";

// The lines of the chat.
constexpr const char* cSupporterLine = "Guten Tag, hier ist der Support.";
constexpr const char* cCustomerLine = "Hallo, mein Drucker druckt nicht.";
constexpr const char* cCustomerLaterLine = "Jetzt druckt er wieder.";
// The supporter's answer to the session-end comment.
constexpr const char* cEndCommentAnswer = "Druckertreiber neu installiert";

} // namespace support_case
