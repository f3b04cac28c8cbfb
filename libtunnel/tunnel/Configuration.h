// The tunnel client's options: the record they fill and the parser that checks them.
#pragma once

#include "tunnel/HttpSettings.h"

#include <boost/program_options.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace tx {

struct Configuration {
    enum Backend { Tcp = 0, QuvPost = 1 };

    bool help = false;
    bool cstdin = false; // the real options follow on the first line of standard input
    std::string listenAddress = "127.0.0.1";
    int listenPort = 0; // 0: any free port
    bool portReuse = true;
    std::string destHost;
    int destPort = 0;
    std::string gateway; // tunnel gateway base URL without a trailing "/"
    int minPoll = 10; // ms
    int maxPoll = 500; // ms
    int fastSend = 50; // ms
    bool dtuncon = false; // stop when the tunnel cannot be connected
    bool dtundestcon = false; // stop when the gateway cannot reach the destination
    int backend = Tcp;
    ProxySettings proxySettings;
    std::string userAgent;
    std::int64_t httpTimeout = 10000; // ms
    bool curlDebug = false;
    std::string caFile; // certificate authorities for an HTTPS gateway; empty: the system's store
    int logLevel = 0;
    std::string logFile; // empty: standard error
};

// Parses an argument list into a Configuration. Every parse returns true on failure, after logging
// the reason at error level; the record may then be partly updated.
class ConfigurationParser {
public:
    explicit ConfigurationParser(Configuration* configuration);

    // argv[0] is the program name and is skipped.
    bool parse(int argc, char** argv);
    bool parse(const std::vector<std::string>& args);
    // An argument line as typed in a shell (the line that "cstdin" reads); a bad escape is a
    // failure, and so is "cstdin" in it.
    bool parseLine(const std::string& line);

    // The options and their help texts on standard output.
    void printHelp();

private:
    // Stores, checks and applies the arguments; raises the options library's errors.
    void parse(const boost::program_options::parsed_options& parsed);
    void apply(const boost::program_options::variables_map& values);

    Configuration* configuration_;
    boost::program_options::options_description options_;
    bool parsingInputLine_ = false;
};

// "host:port" with a decimal port; the host may be empty. On a bad port the host is already set.
bool parseHostPort(const std::string& text, std::string* host, int* port);

} // namespace tx
