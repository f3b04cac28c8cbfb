#include "tunnel/Configuration.h"

#include "tunnel/Log.h"
#include "tunnel/Split.h"

#include <boost/token_functions.hpp>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>

namespace po = boost::program_options;

namespace tx {
namespace {

// The options library's wording of an invalid value, naming the option it belongs to.
void fail(const std::string& option, const std::string& reason)
{
    po::invalid_option_value failure(reason);
    failure.set_option_name(option);
    failure.set_prefix(po::command_line_style::allow_long); // named "--option", as the library's own errors do
    throw failure;
}

constexpr int kHighestPort = 65535;

// A listening port may be 0 (any free port); every other port is 1-65535.
bool inPortRange(int port, int lowest)
{
    return port >= lowest && port <= kHighestPort;
}

// The checks below walk a value once, character by character: a value may be as long as a
// command line carries, and a pattern matcher of the standard library recurses for every
// character it repeats over.

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Where the scheme "http://" or "https://" ends, or npos.
size_t afterHttpScheme(const std::string& url)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::strlen(scheme);
        if (url.compare(0, length, scheme) == 0)
            return length;
    }
    return std::string::npos;
}

// Where the host that begins at `from` ends: at a blank or one of "/:?#@".
size_t hostEnd(const std::string& url, size_t from)
{
    size_t at = from;
    while (at < url.size() && !isBlank(url[at]) && std::strchr("/:?#@", url[at]) == nullptr)
        ++at;
    return at;
}

// One to five digits naming a port 1-65535 at `at`, which then stands after them.
bool skipsPort(const std::string& url, size_t& at)
{
    const size_t first = at;
    while (at < url.size() && at - first < 6 && url[at] >= '0' && url[at] <= '9')
        ++at;
    return at > first && at - first <= 5 && inPortRange(std::stoi(url.substr(first, at - first)), 1);
}

// "http[s]://host[:port][/path]" with a host and, when given, a port 1-65535; no blanks.
bool isGatewayUrl(const std::string& gateway)
{
    const size_t host = afterHttpScheme(gateway);
    if (host == std::string::npos)
        return false;
    size_t at = hostEnd(gateway, host);
    if (at == host)
        return false;
    if (at < gateway.size() && gateway[at] == ':' && !skipsPort(gateway, ++at))
        return false;
    if (at == gateway.size())
        return true;
    return gateway[at] == '/' && std::none_of(gateway.begin() + static_cast<std::ptrdiff_t>(at), gateway.end(), isBlank);
}

ProxySettings::AuthType authTypeByName(const std::string& name)
{
    static const std::map<std::string, ProxySettings::AuthType> names = {
        {"Auto", ProxySettings::Auto},     {"Basic", ProxySettings::Basic},   {"Ntlm", ProxySettings::Ntlm},
        {"NtlmSSPI", ProxySettings::NtlmSSPI}, {"Digest", ProxySettings::Digest}, {"None", ProxySettings::None}};
    const auto found = names.find(name);
    if (found == names.end())
        fail("pauth", "Invalid proxy auth type " + name);
    return found->second;
}

void checkNumbers(const Configuration& configuration)
{
    if (configuration.minPoll < 1)
        fail("minPoll", "Invalid polling interval");
    if (configuration.maxPoll < 1)
        fail("maxPoll", "Invalid polling interval");
    if (configuration.fastSend < 0)
        fail("fastSend", "Invalid fast send interval");
    if (configuration.maxPoll < configuration.minPoll)
        fail("maxPoll", "Maximum pollinterval must be >= minimal polling interval");
    if (configuration.httpTimeout < 1)
        fail("httpTimeout", "Invalid http timeout");
}

// The options library builds its error texts by replacing placeholders such as "%value%" with the
// offending text until none is left, so a text that holds its own placeholder never ends.
bool holdsPlaceholder(const std::string& arg)
{
    for (size_t percent = arg.find('%'); percent != std::string::npos; percent = arg.find('%', percent + 1)) {
        size_t end = percent + 1;
        while (end < arg.size() && ((arg[end] >= 'a' && arg[end] <= 'z') || arg[end] == '_'))
            ++end;
        if (end > percent + 1 && end < arg.size() && arg[end] == '%')
            return true;
        percent = end - 1; // the letters passed hold no '%'
    }
    return false;
}

bool holdsPlaceholder(const std::vector<std::string>& args)
{
    return std::any_of(args.begin(), args.end(), [](const std::string& arg) { return holdsPlaceholder(arg); });
}

} // namespace

ConfigurationParser::ConfigurationParser(Configuration* configuration)
    : configuration_(configuration), options_("tunnelclient Options")
{
    Configuration& c = *configuration_;
    options_.add_options()
        ("help", "Print help screen")
        ("cstdin", "Load configuration from first line of stdin")
        ("listen", po::value<std::string>()->default_value("127.0.0.1:0"), "Listening configuration as address:port")
        ("portReuse", po::value<bool>(&c.portReuse)->default_value(true), "Enable port reuse")
        ("dest", po::value<std::string>()->required(), "Destination as host:port")
        ("backend", po::value<std::string>()->required(), "Backend (Tcp|QuvPost)")
        ("gateway", po::value<std::string>()->default_value("http://localhost:80"),
         "Tunnel Gateway in form of http[s]://host[:port], default is http://localhost:80")
        ("minPoll", po::value<int>(&c.minPoll)->default_value(10), "Minimum polling interval in ms")
        ("maxPoll", po::value<int>(&c.maxPoll)->default_value(500), "Maximum polling interval in ms")
        ("fastSend", po::value<int>(&c.fastSend)->default_value(50),
         "Maximum time to wait before sending out pending data")
        ("proxy", po::value<std::string>(),
         "Set an http proxy, format is [[domain\\]username[:password]@]server[:port]")
        ("pauth", po::value<std::string>()->default_value("Auto"),
         "Set Proxy authentication mode (Auto|Basic|Ntlm|NtlmSSPI|Digest|None)")
        ("httpTimeout", po::value<std::int64_t>(&c.httpTimeout)->default_value(10000), "Http Timeout in milliseconds")
        ("dtuncon", "Terminate program with error code, if tunnel cannot be connected")
        ("dtundestcon",
         "Terminate program with error code, if tunnel cannot the destination (but tunnelserver itself could be "
         "connected")
        ("curlDebug", "Enable curl debug output to stderr")
        ("logLevel", po::value<int>(&c.logLevel)->default_value(2), "Set log level, 0 = everything, 4 = only errors")
        ("logFile", po::value<std::string>(&c.logFile), "Set log file to use. Default logs to stderr")
        ("userAgent", po::value<std::string>(), "The useragent string to use for HTTP requests")
        ("caFile", po::value<std::string>(&c.caFile),
         "File of certificate authorities that an https gateway must chain to. Default is the system store");
}

bool ConfigurationParser::parse(int argc, char** argv)
{
    return parse(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}

bool ConfigurationParser::parse(const std::vector<std::string>& args)
{
    try {
        parse(po::command_line_parser(args).options(options_).run());
        return false;
    } catch (const po::error& failure) {
        if (holdsPlaceholder(args))
            TX_LOG(Error, "Invalid options; an argument holds a '%name%' sequence, so the details are not shown");
        else
            TX_LOG(Error, failure.what());
        return true;
    }
}

bool ConfigurationParser::parseLine(const std::string& line)
{
    std::vector<std::string> args;
    try {
        args = splitUnix(line);
    } catch (const boost::escaped_list_error& failure) {
        TX_LOG(Error, "Bad argument line:", failure.what());
        return true;
    }
    parsingInputLine_ = true;
    const bool failed = parse(args);
    parsingInputLine_ = false;
    return failed;
}

void ConfigurationParser::parse(const po::parsed_options& parsed)
{
    po::variables_map values;
    po::store(parsed, values);
    if (values.count("help")) {
        configuration_->help = true;
        return;
    }
    if (values.count("cstdin")) {
        // Read from the input line it would end that line's parsing with its other options unread.
        if (parsingInputLine_)
            fail("cstdin", "Not taken from the input line");
        configuration_->cstdin = true;
        return;
    }
    po::notify(values);
    apply(values);
}

void ConfigurationParser::apply(const po::variables_map& values)
{
    Configuration& c = *configuration_;
    if (!parseHostPort(values["listen"].as<std::string>(), &c.listenAddress, &c.listenPort) ||
        !inPortRange(c.listenPort, 0))
        fail("listen", "Bad listen");
    if (values.count("dest") &&
        (!parseHostPort(values["dest"].as<std::string>(), &c.destHost, &c.destPort) || !inPortRange(c.destPort, 1)))
        fail("dest", "Bad destination");
    if (values.count("backend")) {
        const std::string& backend = values["backend"].as<std::string>();
        if (backend == "Tcp")
            c.backend = Configuration::Tcp;
        else if (backend == "QuvPost")
            c.backend = Configuration::QuvPost;
        else
            fail("backend", "Invalid backend");
    }
    std::string gateway = values["gateway"].as<std::string>();
    if (!isGatewayUrl(gateway))
        fail("gateway", "Invalid gateway");
    if (gateway.back() == '/')
        gateway.pop_back();
    c.gateway = gateway;
    if (values.count("proxy") && !c.proxySettings.setLoginAndServerString(values["proxy"].as<std::string>()))
        fail("proxy", "Invalid proxy");
    c.proxySettings.authType = authTypeByName(values["pauth"].as<std::string>());
    if (values.count("userAgent"))
        c.userAgent = values["userAgent"].as<std::string>();
    if (values.count("dtuncon"))
        c.dtuncon = true;
    if (values.count("dtundestcon"))
        c.dtundestcon = true;
    if (values.count("logFile"))
        c.logFile = values["logFile"].as<std::string>();
    checkNumbers(c);
    c.curlDebug = values.count("curlDebug") != 0;
}

void ConfigurationParser::printHelp()
{
    std::cout << options_ << std::endl;
}

bool parseHostPort(const std::string& text, std::string* host, int* port)
{
    const std::vector<std::string> pieces = split(text, ':');
    if (pieces.size() != 2)
        return false;
    *host = pieces[0];
    int number = 0;
    if (!parseDecimalInt(pieces[1], number))
        return false;
    *port = number;
    return true;
}

} // namespace tx
