#pragma once
// The addresses the client opens on the maker's web services: jump links (one entry address,
// told by "func" which page is wanted, for which product, language, operating system and module
// version), the end-screen page the server names, and the bases of the object store and the web
// portal. None is fixed here: the bases are the server properties of the connection. Queries
// are built with QUrlQuery and every key and value is percent-encoded, so a value holding "&",
// "=", "#", blanks or non-ASCII text stays one value. Only http and https addresses are ever
// handed to the desktop browser. Main thread.

#include "tools/LinkTopics.h"

#include <QString>
#include <QUrl>

#include <string>
#include <utility>
#include <vector>

namespace service {
class ServiceRepository;
}
namespace application::service {
class DO_Repository;
}

namespace tools {

// Extra query pairs of a link, kept in their order.
using LinkParameters = std::vector<std::pair<std::string, std::string>>;

QString getS3BucketUrl(service::ServiceRepository& services);
QString getPortalBaseUrl(service::ServiceRepository& services);
QString getJumpLinkBaseUrl(service::ServiceRepository& services);

// The jump-link base with "func" and "productid" only.
QUrl createJumplinkWoDecorations(JumplinkMethod method, application::service::DO_Repository* repository);
// Then "langid", "bs", "version" and the extras in their order; an extra "version" comes after
// the module's own.
QUrl createJumplink(JumplinkMethod method, application::service::DO_Repository* repository,
                    const LinkParameters& extras = {});
QUrl createLinkForFAQ(FAQ_Topic topic, application::service::DO_Repository* repository);
// The extras, then "topic".
QUrl createLinkForFeedback(Feedback_Topic topic, application::service::DO_Repository* repository,
                           const LinkParameters& extras = {});
// "productid", "func" = client_download and "id" = ".c." kind identifier "...g." text "..";
// no language, operating system or version.
QUrl createLinkForClientDownload(char kind, const std::string& identifier, const std::string& text,
                                 application::service::DO_Repository* repository);
QUrl createLinkForClientDownloadWithSessionID(const std::string& identifier, const std::string& text,
                                              application::service::DO_Repository* repository);
QUrl createLinkForClientDownloadWithCompanyID(const std::string& identifier, const std::string& text,
                                              application::service::DO_Repository* repository);
// The given address (its own query continued) with "langid" and "bs".
QUrl finalizeUrlForSplashScreen(const std::string& url);

void openJumplink(JumplinkMethod method, application::service::DO_Repository* repository,
                  const LinkParameters& extras = {});
void openLinkForFAQ(FAQ_Topic topic, application::service::DO_Repository* repository);
void openLinkForFeedback(Feedback_Topic topic, application::service::DO_Repository* repository,
                         const LinkParameters& extras = {});
// Hands an http or https address to the desktop browser (tools::openInDesktop); any other scheme
// (a server may announce anything) is refused with a log line. False when refused.
bool openWebLink(const QUrl& url);

} // namespace tools
