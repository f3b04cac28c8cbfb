// The services first: Qt's "emit" keyword would clash with their signals.
#include "service/NetworkConnectionService.h"
#include "service/ServiceRepository.h"

#include "presentation/UI/WebLinks.h"

#include "presentation/UI/DesktopOpener.h"

#include "domainmodel/ProductVersion.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "tools/TextConversion.h"
#include "transport/WebAddress.h"

#include <QLocale>
#include <QUrlQuery>

#include <boost/function.hpp>

namespace tools {

// The parameter writers: each adds one pair to the query, both sides percent-encoded, so that
// the parser reads back exactly the pairs written and in their order.
namespace link_query {

// Characters a query may hold as they are; "&", "=", "+", "#" and "%" are not among them.
constexpr const char* cQueryCharsKept = "!$'()*,;:@/?";

QString encoded(const std::string& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text), cQueryCharsKept));
}

void append(QUrlQuery& query, const std::string& key, const std::string& value)
{
    query.addQueryItem(encoded(key), encoded(value));
}

void appendMethod(QUrlQuery& query, JumplinkMethod method)
{
    append(query, "func", hx::toString(method));
}

void appendProductID(QUrlQuery& query)
{
    append(query, "productid", "18");
}

void appendLangid(QUrlQuery& query)
{
    append(query, "langid", QLocale::system().name().replace('_', '-').toStdString());
}

// The operating-system key names the platform role this build plays.
void appendOS(QUrlQuery& query)
{
    append(query, "bs", "mac_osx");
}

// A repository without the product's version (a process that never registered it) leaves the
// key out rather than failing.
void appendVersion(QUrlQuery& query, application::service::DO_Repository* repository)
{
    const SmartPtr<application::dm::ProductVersion> version = repository->instanceOfProductVersion();
    if (version)
        append(query, "version", version->fullVersion().asString());
}

// The base with the pairs added after whatever query it already carries.
QUrl withPairs(const QString& base, const boost::function<void(QUrlQuery&)>& addPairs)
{
    QUrl url(base, QUrl::TolerantMode);
    QUrlQuery query(url);
    addPairs(query);
    url.setQuery(query);
    return url;
}

// Without a server connection there is no announced base: the empty address. The scheme's own
// port is not written, so that the links are the addresses the web services announce.
QString baseText(service::ServiceRepository& services, sl::Url (service::NetworkConnectionService::*base)() const)
{
    const SmartPtr<service::NetworkConnectionService> connection =
        services.instance<service::NetworkConnectionService>();
    return connection ? QString::fromStdString(sl::toWebAddress(((*connection).*base)())) : QString();
}

} // namespace link_query

QString getS3BucketUrl(service::ServiceRepository& services)
{
    return link_query::baseText(services, &service::NetworkConnectionService::getS3BucketUrl);
}

QString getPortalBaseUrl(service::ServiceRepository& services)
{
    return link_query::baseText(services, &service::NetworkConnectionService::getPortalBaseUrl);
}

QString getJumpLinkBaseUrl(service::ServiceRepository& services)
{
    return link_query::baseText(services, &service::NetworkConnectionService::getJumpLinkBaseUrl);
}

QUrl createJumplinkWoDecorations(JumplinkMethod method, application::service::DO_Repository* repository)
{
    return link_query::withPairs(getJumpLinkBaseUrl(*repository->serviceRepo()), [method](QUrlQuery& query) {
        link_query::appendMethod(query, method);
        link_query::appendProductID(query);
    });
}

QUrl createJumplink(JumplinkMethod method, application::service::DO_Repository* repository,
                    const LinkParameters& extras)
{
    QUrl url = createJumplinkWoDecorations(method, repository);
    QUrlQuery query(url);
    link_query::appendLangid(query);
    link_query::appendOS(query);
    link_query::appendVersion(query, repository);
    for (const auto& pair : extras)
        link_query::append(query, pair.first, pair.second);
    url.setQuery(query);
    return url;
}

QUrl createLinkForFAQ(FAQ_Topic topic, application::service::DO_Repository* repository)
{
    return createJumplink(JumplinkMethod::faq, repository, {{"topic", hx::toString(topic)}});
}

QUrl createLinkForFeedback(Feedback_Topic topic, application::service::DO_Repository* repository,
                           const LinkParameters& extras)
{
    LinkParameters pairs = extras;
    pairs.emplace_back("topic", hx::toString(topic));
    return createJumplink(JumplinkMethod::customerFeedback, repository, pairs);
}

QUrl createLinkForClientDownload(char kind, const std::string& identifier, const std::string& text,
                                 application::service::DO_Repository* repository)
{
    const std::string id = ".c." + std::string(1, kind) + identifier + "...g." + text + "..";
    return link_query::withPairs(getJumpLinkBaseUrl(*repository->serviceRepo()), [&id](QUrlQuery& query) {
        link_query::appendProductID(query);
        link_query::appendMethod(query, JumplinkMethod::client_download);
        link_query::append(query, "id", id);
    });
}

QUrl createLinkForClientDownloadWithSessionID(const std::string& identifier, const std::string& text,
                                              application::service::DO_Repository* repository)
{
    return createLinkForClientDownload('S', identifier, text, repository);
}

QUrl createLinkForClientDownloadWithCompanyID(const std::string& identifier, const std::string& text,
                                              application::service::DO_Repository* repository)
{
    return createLinkForClientDownload('F', identifier, text, repository);
}

QUrl finalizeUrlForSplashScreen(const std::string& url)
{
    return link_query::withPairs(QString::fromStdString(url), [](QUrlQuery& query) {
        link_query::appendLangid(query);
        link_query::appendOS(query);
    });
}

bool openWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != "https" && scheme != "http") {
        hx::FullLog(hx::LogError) << "[WebLinks] refused to open '" << url.toString(QUrl::FullyEncoded).toStdString()
                                  << "': only http and https addresses go to the browser" << std::endl;
        return false;
    }
    openInDesktop(url); // the browser's answer changes nothing here
    return true;
}

void openJumplink(JumplinkMethod method, application::service::DO_Repository* repository,
                  const LinkParameters& extras)
{
    openWebLink(createJumplink(method, repository, extras));
}

void openLinkForFAQ(FAQ_Topic topic, application::service::DO_Repository* repository)
{
    openWebLink(createLinkForFAQ(topic, repository));
}

void openLinkForFeedback(Feedback_Topic topic, application::service::DO_Repository* repository,
                         const LinkParameters& extras)
{
    openWebLink(createLinkForFeedback(topic, repository, extras));
}

} // namespace tools
