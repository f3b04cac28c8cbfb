#include "ftp/ExternalClientConfiguration.h"

#include "ftp/ExternalClientTexts.h"
#include "ftp/PrivateFile.h"
#include "io/Path.h"

#include <fstream>
#include <utility>

namespace service {

namespace {

const std::string cSettingsFolder = ".config/quvenal Software (melko)/filezilla/";
const std::string cKnownHostsFolder = ".putty/";
const std::string cFilezillaPuttyFilename = "sshhostkeys";

// The file's lines but those that start with the name and a blank.
std::string linesOfOtherServers(const std::string& path, const std::string& name)
{
    std::ifstream file(path);
    std::string kept;
    for (std::string line; std::getline(file, line);)
        if (line.compare(0, name.size() + 1, name + " ") != 0)
            kept += line + "\n";
    return kept;
}

} // namespace

ExternalClientConfiguration::ExternalClientConfiguration(std::string homeFolder, std::string desktopFolder)
    : mHomeFolder(std::move(homeFolder)), mDesktopFolder(std::move(desktopFolder))
{
}

bool ExternalClientConfiguration::createFileZillaXmlFile(const sl::Url& socks5)
{
    if (!writeContentToFile(createFileZillaXmlFileName(), createFileZillaXML(socks5)))
        return false;
    mSocks5 = socks5;
    return true;
}

bool ExternalClientConfiguration::createConfigFile(const sl::Url_w_SSH_Auth& server, const sl::Url& socks5)
{
    if (!startDataHasChanged(server, socks5))
        return true;
    if (!(mSocks5 && mSocks5->equals(socks5)) && !createFileZillaXmlFile(socks5))
        return false;
    if (!createFilezillaPuttyReg(server) || !createSiteManagerXmlFile(server))
        return false;
    mServer = server;
    return true;
}

bool ExternalClientConfiguration::registerServerForAuth(const sl::Url_w_SSH_Auth& server)
{
    return createFilezillaPuttyReg(server);
}

bool ExternalClientConfiguration::startDataHasChanged(const sl::Url_w_SSH_Auth& server, const sl::Url& socks5) const
{
    return !mServer || !mServer->equals(server) || !mSocks5 || !mSocks5->equals(socks5);
}

std::string ExternalClientConfiguration::getSettingsDirectory() const
{
    const std::string folder = mHomeFolder + cSettingsFolder;
    hx::io::CreatePath(folder, false); // a folder that cannot be made fails the write after it
    return folder;
}

std::string ExternalClientConfiguration::createSiteManagerXmlFileName() const
{
    return getSettingsDirectory() + "sitemanager.xml";
}

std::string ExternalClientConfiguration::createFileZillaXmlFileName() const
{
    return getSettingsDirectory() + "filezilla.xml";
}

std::string ExternalClientConfiguration::knownHostsFileName() const
{
    return mHomeFolder + cKnownHostsFolder + cFilezillaPuttyFilename;
}

bool ExternalClientConfiguration::createSiteManagerXmlFile(const sl::Url_w_SSH_Auth& server) const
{
    return writeContentToFile(createSiteManagerXmlFileName(), createSiteManagerXML(server, mDesktopFolder));
}

// The server's line replaces an earlier line of the same server, so the file holds one line
// per server however often it is registered.
bool ExternalClientConfiguration::createFilezillaPuttyReg(const sl::Url_w_SSH_Auth& server) const
{
    const std::string line = createFilezillaPuttyRegContent(server);
    if (line.empty())
        return false;
    hx::io::CreatePath(mHomeFolder + cKnownHostsFolder, false);
    const std::string path = knownHostsFileName();
    return writeContentToFile(path, linesOfOtherServers(path, knownHostsName(server)) + line);
}

} // namespace service
