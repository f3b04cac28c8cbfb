#include "startup/ProductInfo.h"

#include "io/Path.h"
#include "startup/MelkoStartModeConfig.h"
#include "support/RepositoryFolders.h"
#include "threading/LoginSessions.h"

#include <gtest/gtest.h>

#include <pwd.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace melko;
using test_support::TempFolder;

namespace {

class RepositoryRoots : public test_support::RepositoryFolders {
protected:
    std::string repositoryRoot() const
    {
        return (hx::threading::isElevated() ? shared() : userData()) + "quvenal/melko/";
    }
};

void makeFolder(const std::string& path)
{
    ASSERT_EQ(hx::io::createSharedFolders(path), hx::NoError) << path;
}

} // namespace

TEST(ProductInfoTest, FromAConfigurationAndFromNames)
{
    hx::commandLineInterface cli("--ProductID alpha beta --updateInfo /u.xml", nullptr, false);
    MelkoStartModeConfig config;
    config.init(cli, MelkoStartModeConfig::cStartModeFromCommandLine);
    const ProductInfo product(config);
    EXPECT_EQ(product.getApplicationName(), "alpha.beta");
    EXPECT_EQ(product.getOs(), "osLinux");
    EXPECT_EQ(product.getFlavour(), "release");
    EXPECT_EQ(product.getDemand(), "undefined");
    EXPECT_EQ(product.getUpdateInfoLocation(), "/u.xml");

    ProductInfo package("core", debug, immediately, "");
    EXPECT_EQ(package.getFlavour(), "debug");
    EXPECT_EQ(package.getDemand(), "immediately");
    package.setDemand(static_cast<DEMAND>(9));
    EXPECT_EQ(package.getDemand(), "unknown DEMAND id (9)");
    package.merge("", "osWin32", "");
    EXPECT_EQ(package.getApplicationName(), "core");
    EXPECT_EQ(package.getOs(), "osWin32");
    EXPECT_EQ(ProductInfo("q", "m", dontCare, "x").getApplicationName(), "q.m");

    std::string target = "kept";
    ccSet(&target, "");
    EXPECT_EQ(target, "kept");
    ccSet(&target, "new");
    EXPECT_EQ(target, "new");
    ccSet(nullptr, "ignored");
}

TEST(ProductInfoTest, EmptyFieldsMatchAnything)
{
    ProductInfo product("alpha.beta", release, "");
    product.setOs("osMacOSx");
    ProductInfo withoutOs = product;
    withoutOs.setOs("");
    struct Case {
        const ProductInfo* product;
        const char *name, *os, *flavour, *demand;
        bool equal;
    } cases[] = {
        {&product, "", "osLinux", "", nullptr, false},
        {&withoutOs, "", "osLinux", "", nullptr, true},
        {&product, "", "", "", nullptr, true},
        {&product, "alpha.beta", "osMacOSx", "release", "undefined", true},
        {&product, "Alpha.beta", "", "", nullptr, false}, // case matters
        {&product, "", "", "debug", nullptr, false},
        {&product, "", "", "", "future", false},
        {&product, "", "", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.os + "|" + c.flavour);
        EXPECT_EQ(c.demand ? c.product->equals(c.name, c.os, c.flavour, c.demand)
                           : c.product->equals(c.name, c.os, c.flavour),
                  c.equal);
    }
}

TEST_F(RepositoryRoots, RootsLieBelowTheSharedAndTheUserDataFolder)
{
    EXPECT_EQ(ProductInfo::getGlobalRoot(), shared() + "quvenal/melko/");
    EXPECT_EQ(ProductInfo::getUserRoot(), userData() + "quvenal/melko/");
    EXPECT_EQ(ProductInfo::getToolsRoot(), shared() + "quvenal/tools");
    EXPECT_EQ(ProductInfo::getRepositoryRoot(), repositoryRoot());

    test_support::EnvGuard home("HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", "/home/anna", 1);
    EXPECT_EQ(ProductInfo::getUserRoot(), "/home/anna/.local/share/quvenal/melko/");
    setenv("XDG_DATA_HOME", "relative/data", 1); // not absolute: ignored
    EXPECT_EQ(ProductInfo::getUserRoot(), "/home/anna/.local/share/quvenal/melko/");
    // A home that names no folder of this user's is the user database's, never the shared /tmp.
    unsetenv("XDG_DATA_HOME");
    const std::string passwdHome = getpwuid(getuid())->pw_dir;
    for (const char* given : {"", "relative"}) {
        SCOPED_TRACE(std::string("HOME=") + given);
        setenv("HOME", given, 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ProductInfo::getUserRoot(), passwdHome + "/.local/share/quvenal/melko/");
        testing::internal::GetCapturedStdout();
    }
}

TEST_F(RepositoryRoots, FolderOfEachComponentKind)
{
    const ProductInfo product("alpha", "beta", release, "");
    const VersionInfo version(1, 2, 3, 4);
    const std::string root = repositoryRoot();
    struct Case {
        COMPONENT kind;
        VersionInfo version;
        std::string folder;
    } cases[] = {
        {melko_app, version, root + "Common/melko_app/release/1.2.3.4/"},
        {flashplayer, version, root + "Common/flashplayer/release/1.2.3.4/"},
        {artifacts, version, root + "alpha.beta/artifacts/release/1.2.3.4/"},
        {setup, version, root + "alpha.beta/setup/release/1.2.3.4/"},
        {unknown, version, root + "alpha.beta/unknown/release/1.2.3.4/"},
        {begin_custom_components, version, root + "alpha.beta/begin_custom_components/release/1.2.3.4/"},
        {logging, version, root + "Logs/"},
        {static_cast<COMPONENT>(3), version, root + "alpha.beta/unknown COMPONENT id (3)/release/1.2.3.4/"},
        {artifacts, VersionInfo(0, 0, 0, 0), root + "alpha.beta/artifacts/release/*/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(product.getRepositoryLocation(ComponentInfo(c.kind, c.version)), c.folder);
    }
    EXPECT_EQ(ProductInfo::getRepositoryLocationWoVersion("pkg", "debug", ComponentInfo(setup, version), "/r/"),
              "/r/pkg/setup/debug/");
}

TEST_F(RepositoryRoots, NamesThatAreNoPlainFolderNamesGetNoFolder)
{
    const ComponentInfo component(artifacts, VersionInfo(1, 0, 0, 0));
    for (const std::string& name : {std::string(""), std::string(".."), std::string("../../etc"), std::string("a/b"),
                                   std::string("a\\..\\b"), std::string("x..y"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ProductInfo::getRepositoryLocationWoVersion(name, "release", component, "/r/"), "");
        EXPECT_EQ(ProductInfo::getRepositoryLocationWoVersion("pkg", name, component, "/r/"), "");
        ProductInfo product(name, release, "");
        EXPECT_EQ(product.getRepositoryLocation(component), "");
        EXPECT_EQ(ProductInfo::clearRepository(product), hx::hx_WrongName);
    }
    // The program's own components lie in "Common": their package name is not a folder.
    EXPECT_EQ(ProductInfo("", release, "").getRepositoryLocation(ComponentInfo(melko_app, VersionInfo(1, 0, 0, 0))),
              repositoryRoot() + "Common/melko_app/release/1.0.0.0/");
}

TEST(ProductInfoTest, ExpandsOnlyTheToolFolderMacro)
{
    test_support::EnvGuard sharedGuard("MELKO_SHARED_ROOT");
    setenv("MELKO_SHARED_ROOT", "/srv/shared", 1);
    setenv("MELKO_PRODUCT_TEST_VARIABLE", "expanded", 1);
    const std::string tools = "/srv/shared/quvenal/tools";
    const std::pair<std::string, std::string> cases[] = {
        {"%tool_directory%/sftp", tools + "/sftp"},
        {"%TOOL_DIRECTORY%/sftp", "%TOOL_DIRECTORY%/sftp"},
        {"a%tool_directory%b%tool_directory%", "a" + tools + "b" + tools},
        {"%current_tool_directory%/x", "%current_tool_directory%/x"},
        {"$MELKO_PRODUCT_TEST_VARIABLE/${HOME}/%PATH%/~/x", "$MELKO_PRODUCT_TEST_VARIABLE/${HOME}/%PATH%/~/x"},
        {"%tool_directory%/Ärger/日本/\xff\xfe", tools + "/Ärger/日本/\xff\xfe"},
        {"/plain/Straße", "/plain/Straße"},
        {"", ""},
        {"%tool_directory", "%tool_directory"},
    };
    for (const auto& [path, expanded] : cases)
        EXPECT_EQ(ProductInfo::expandMelkoPath(path), expanded) << path;
    unsetenv("MELKO_PRODUCT_TEST_VARIABLE");
}

TEST_F(RepositoryRoots, ClearingRemovesBelowTheRootsOnlyAndFollowsNoLink)
{
    TempFolder outside;
    test_support::writeFile(outside / "keep.txt", "keep");
    makeFolder(ProductInfo::getGlobalRoot() + "Common/melko_app/release/1.0.0.0/");
    test_support::writeFile(ProductInfo::getGlobalRoot() + "Common/melko_app/release/1.0.0.0/app", "x");
    makeFolder(ProductInfo::getUserRoot() + "Logs/");
    ASSERT_EQ(symlink(outside.path().c_str(), (ProductInfo::getUserRoot() + "Logs/elsewhere").c_str()), 0);
    test_support::writeFile(shared() + "quvenal/other.txt", "beside the root");

    EXPECT_EQ(ProductInfo::clearRepository(), hx::NoError);
    EXPECT_FALSE(test_support::existsNoFollow(ProductInfo::getGlobalRoot()));
    EXPECT_FALSE(test_support::existsNoFollow(ProductInfo::getUserRoot()));
    EXPECT_EQ(test_support::readFile(outside / "keep.txt"), "keep");
    EXPECT_EQ(test_support::readFile(shared() + "quvenal/other.txt"), "beside the root");
    EXPECT_EQ(ProductInfo::clearRepository(), hx::NoError); // nothing left: nothing to do

    // A root that is itself a link to elsewhere is left alone.
    makeFolder(userData() + "quvenal/");
    ASSERT_EQ(symlink(outside.path().c_str(), (userData() + "quvenal/melko").c_str()), 0);
    EXPECT_EQ(ProductInfo::clearRepository(), hx::hx_AccessDenied);
    EXPECT_EQ(test_support::readFile(outside / "keep.txt"), "keep");
}

TEST_F(RepositoryRoots, ClearingAProductRemovesItsArtifactsInEveryFlavour)
{
    const ProductInfo product("alpha.beta", release, "");
    TempFolder outside;
    test_support::writeFile(outside / "keep.txt", "keep");
    for (const char* flavour : {"debug", "release", "dontCare"})
        for (const std::string& root : {repositoryRoot(), ProductInfo::getUserRoot()})
            makeFolder(root + "alpha.beta/artifacts/" + flavour + "/1.0.0.0/");
    makeFolder(repositoryRoot() + "alpha.beta/setup/release/");
    makeFolder(repositoryRoot() + "gamma/artifacts/release/");
    EXPECT_EQ(ProductInfo::clearRepository(product), hx::NoError);
    for (const std::string& root : {repositoryRoot(), ProductInfo::getUserRoot()})
        for (const char* flavour : {"debug", "release", "dontCare"})
            EXPECT_FALSE(test_support::existsNoFollow(root + "alpha.beta/artifacts/" + flavour)) << root << flavour;
    EXPECT_TRUE(test_support::existsNoFollow(repositoryRoot() + "alpha.beta/setup/release"));
    EXPECT_TRUE(test_support::existsNoFollow(repositoryRoot() + "gamma/artifacts/release"));

    // A package folder that links elsewhere is not entered.
    ASSERT_EQ(symlink(outside.path().c_str(), (repositoryRoot() + "linked").c_str()), 0);
    makeFolder(outside / "artifacts/release/");
    EXPECT_EQ(ProductInfo::clearRepository(ProductInfo("linked", release, "")), hx::hx_AccessDenied);
    EXPECT_TRUE(test_support::existsNoFollow(outside / "artifacts/release"));
    EXPECT_EQ(test_support::readFile(outside / "keep.txt"), "keep");
}
