#pragma once
// The Rareri-Doza setup that the test connection server's update component offers: its
// description ("updateinfo") names one setup of this system in the version, with its start
// parameters, as cServedSetup in the archive "setup.zip" on the component, which the caller
// then has the server make.

#include "e2e/ConnectionServerAccess.h"
#include "startup/ProductEnums.h"

#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

constexpr const char* cServedSetup = "setup.sh";

// Writes the description; answers its address.
inline std::string describeServedSetup(const std::string& version, const std::string& startParams = {})
{
    const rapidjson::Document info = serverInfo();
    const std::string https = info["components"]["update"]["https"].GetString();
    std::ostringstream os;
    os << melko::currentOS();
    std::ofstream(info["components"]["update"]["folder"].GetString() + std::string("/updateinfo"))
        << "<updateinfo><repositories><repository name='updates' url='" << https
        << "'/></repositories><packages><package name='setup' role='remoteHostSetup' os='" << os.str()
        << "' version='" << version << "' startParams='" << startParams
        << "'><item local='$(localrepository)/setup/$(version)/" << cServedSetup
        << "' remote='$(updates)/setup.zip'/></package></packages></updateinfo>";
    return https + "updateinfo";
}

} // namespace test_support
