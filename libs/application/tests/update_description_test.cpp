// The update description read from small documents: which packages a request selects (OS,
// flavour, role, version range, name pattern), how a package is resolved (item bounds, start
// parameters, macros, repositories, dependencies) and how bad documents, cycles and runaway
// dependency trees end with a clear error.
#include "service/private/ParseToolConfig.h"
#include "service/private/ParseUpdateInfo.h"
#include "startup/VersionRange.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using service::ParseUpdateInfo;

namespace {

std::string document(const std::string& packages, const std::string& repositories = std::string())
{
    return "<?xml version='1.0'?><updateinfo><repositories>" + repositories + "</repositories><packages>" +
        packages + "</packages></updateinfo>";
}

std::string names(const std::vector<SmartPtr<melko::Package>>& packages)
{
    std::string joined;
    for (const SmartPtr<melko::Package>& package : packages)
        joined += (joined.empty() ? "" : ",") + package->mProduct.getApplicationName();
    return joined;
}

melko::ProductInfo product(const std::string& name, const std::string& os = "osDontCare",
                           const std::string& flavour = "dontCare")
{
    melko::ProductInfo info;
    info.merge(name, os, flavour);
    return info;
}

TEST(UpdateDescription, APackageIsSelectedByOsFlavourRoleAndVersionRange)
{
    const std::string byOs = "<package name='none'/><package name='any' os='osDontCare'/>"
                             "<package name='mac' os='osMacOSx'/><package name='linux' os=' osLinux '/>";
    const std::string byFlavour = "<package name='none'/><package name='any' flavor='dontCare'/>"
                                  "<package name='debug' flavor='debug'/><package name='release' flavor='release'/>"
                                  "<package name='odd' flavor='optimised'/>";
    const std::string byRole = "<package name='none'/><package name='guest' role='guest'/>"
                               "<package name='any' role='roleDontCare'/><package name='odd' role='visitor'/>";
    const std::string byVersion = "<package name='star' version='*'/><package name='none'/>"
                                  "<package name='15.0.1.0' version='15.0.1.0'/><package name='15.0.1.1' version='15.0.1.1'/>"
                                  "<package name='15.3' version='15.3'/><package name='16' version='16'/>"
                                  "<package name='blanks' version='  1.0 '/>";
    struct Case {
        const char* name;
        std::string packages;
        melko::_OS os;
        melko::FLAVOUR flavour;
        melko::COMPONENT_ROLE role;
        const char* highest;
        const char* lowest;
        const char* found;
    };
    using namespace melko;
    const Case cases[] = {
        {"a mac request: no wildcard in the package's os", byOs, osMacOSx, dontCare, roleDontCare, "*", "*", "mac"},
        {"trimmed os", byOs, osLinux, dontCare, roleDontCare, "*", "*", "linux"},
        {"any os requested", byOs, osDontCare, dontCare, roleDontCare, "*", "*", "none,any,mac,linux"},
        {"debug requested", byFlavour, osDontCare, debug, roleDontCare, "*", "*", "none,any,debug"},
        {"any flavour requested", byFlavour, osDontCare, dontCare, roleDontCare, "*", "*", "none,any,debug,release,odd"},
        {"a role requested", byRole, osDontCare, dontCare, guest, "*", "*", "guest"},
        {"an unknown role", byRole, osDontCare, dontCare, roleUndefined, "*", "*", "odd"},
        {"any role requested", byRole, osDontCare, dontCare, roleDontCare, "*", "*", "none,guest,any,odd"},
        {"a range", byVersion, osDontCare, dontCare, roleDontCare, "15.100000.100000.100000", "15.0.1.1",
         "star,15.0.1.1,15.3"},
        {"no lowest bound: also no version", byVersion, osDontCare, dontCare, roleDontCare, "15.0.1.0", "*",
         "star,none,15.0.1.0,blanks"},
        {"blanks around a version", byVersion, osDontCare, dontCare, roleDontCare, "1.0", "1.0", "star,blanks"},
        {"a malformed document", "<updateinfo><packages><package name='a'>", osDontCare, dontCare, roleDontCare,
         "*", "*", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = c.packages.compare(0, 11, "<updateinfo") == 0 ? c.packages : document(c.packages);
        const ParseUpdateInfo parser(text);
        const auto range = melko::createVersionRange(c.highest, c.lowest);
        EXPECT_EQ(names(parser.findPackages(c.os, c.flavour, c.role, range)), c.found);
        hx::ErrorID error = hx::NoError;
        const SmartPtr<melko::Package> first = parser.findPackage(&error, c.os, c.flavour, c.role, range);
        if (*c.found) {
            ASSERT_TRUE(first);
            EXPECT_EQ(std::string(c.found).find(first->mProduct.getApplicationName()), 0u) << "the first of them";
            EXPECT_EQ(error, hx::NoError);
        } else {
            EXPECT_FALSE(first);
            EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
        }
    }
}

TEST(UpdateDescription, APackageByProductMatchesItsNameAsAPattern)
{
    const ParseUpdateInfo parser(document("<package name='Tool1'/><package name='tool12'/><package name='tool1'/>"
                                          "<package name=''/>"));
    struct Case {
        const char* pattern;
        const char* found; // empty: none
    };
    for (const Case& c : {Case{"tool?", "tool1"}, Case{"*", "Tool1"}, Case{"tool*2", "tool12"}, Case{"tool", ""}}) {
        SCOPED_TRACE(c.pattern);
        hx::ErrorID error = hx::NoError;
        const SmartPtr<melko::Package> found = parser.findPackage(&error, product(c.pattern));
        EXPECT_EQ(found ? found->mProduct.getApplicationName() : std::string(), c.found);
        EXPECT_EQ(error, *c.found ? hx::NoError : hx::hx_UpdateInfoNotFound);
    }
    const ParseUpdateInfo unnamed(document("<package/>"));
    EXPECT_TRUE(unnamed.findPackage(nullptr, product("*"))) << "\"*\" fits the empty name as well";
}

TEST(UpdateDescription, TheFirstItemCarriesThePackageVersionAndTheStartParameters)
{
    struct Case {
        const char* version;
        const char* firstMin;
        const char* firstMax;
    };
    const Case cases[] = {
        {"15", "15.0.0.0", "15.2147483647.2147483647.2147483647"},
        {"*", "*", "*"},
        {"", "1.0.0.0", "3.0.0.0"}, // no version: the item's own bounds stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string version = *c.version ? std::string(" version='") + c.version + "'" : std::string();
        const ParseUpdateInfo parser(document("<package name='p' os='osLinux' flavor='release' startParams=' -x '" +
                                              version + "><other/><item local='a' remote='b' minv='1' maxv='3'/>"
                                                        "<item local='c' remote='d' maxv='2.1'/></package>"
                                                        "<package name='bare' startParams='-y'/>"));
        hx::ErrorID error = hx::NoError;
        const SmartPtr<melko::Package> package = parser.findPackage(&error, product("p"));
        ASSERT_TRUE(package);
        EXPECT_EQ(error, hx::NoError);
        ASSERT_EQ(package->mItems.size(), 2u);
        EXPECT_EQ(package->mFirstItem, package->mItems[0]);
        EXPECT_EQ(package->mFirstItem->minVersion().asString(), c.firstMin);
        EXPECT_EQ(package->mFirstItem->maxVersion().asString(), c.firstMax);
        EXPECT_EQ(package->mItems[1]->maxVersion().asString(), "2.1.0.0");
        EXPECT_EQ(package->mItems[1]->minVersion().asString(), "*");
        EXPECT_EQ(package->mStartParams, "-x");
        EXPECT_EQ(package->mProduct.getOs(), "osLinux");
        EXPECT_EQ(package->mProduct.getFlavour(), "release");

        const SmartPtr<melko::Package> bare = parser.findPackage(&error, product("bare"));
        ASSERT_TRUE(bare);
        EXPECT_FALSE(bare->mFirstItem);
        EXPECT_EQ(bare->mStartParams, "") << "set only together with the first item";
    }
}

TEST(UpdateDescription, RepositoriesGiveMacrosAndPathsAndOnlyTheTableIsExpanded)
{
    const std::string repositories = "<repo name='os' url='https://r.melko.test/os'/>"
                                     "<repo name='main' url=' https://r.melko.test/first '/>"
                                     "<repo name='main' url='https://r.melko.test/second/'/>"
                                     "<repo name=' spaced ' url='https://r.melko.test/spaced'/>";
    const ParseUpdateInfo parser(document("<package name='p' os='osLinux' flavor='debug'>"
                                          "<item local='$(packagename)/$(flavor)' remote='$(main)$(os)/x'/></package>",
                                          repositories));
    EXPECT_EQ(parser.getRepositoryPath("main"), "https://r.melko.test/first/") << "the first of that name";
    EXPECT_EQ(parser.getRepositoryPath("os"), "https://r.melko.test/os/");
    EXPECT_EQ(parser.getRepositoryPath(" spaced "), "https://r.melko.test/spaced/") << "the name as written";
    EXPECT_EQ(parser.getRepositoryPath("spaced"), "");
    EXPECT_EQ(parser.getRepositoryPath("missing"), "");

    const SmartPtr<melko::Package> package = parser.findPackage(nullptr, product("p", "osLinux", "debug"));
    ASSERT_TRUE(package && package->mFirstItem);
    const melko::Item::Macros& macros = package->mFirstItem->macros();
    EXPECT_EQ(ParseUpdateInfo::replaceMacros(package->mFirstItem->local(), macros), "p/debug");
    EXPECT_EQ(ParseUpdateInfo::replaceMacros(package->mFirstItem->remote(), macros),
              "https://r.melko.test/second/osLinux/x")
        << "a later repository wins as macro, the package's $(os) over the repository os";

    melko::Item::Macros table{{"$(a)", "x$(a)"}, {"$(b)", "$(c)"}, {"$(c)", "$(b)"}};
    const std::string expanded = ParseUpdateInfo::replaceMacros("$(a)/$(b)/$HOME/${HOME}/%HOME%", table);
    EXPECT_NE(expanded.find("/$HOME/${HOME}/%HOME%"), std::string::npos) << "environment text stays: " << expanded;
    parser.embeddedMacros(&table);
    EXPECT_EQ(table.at("$(main)"), "https://r.melko.test/second/");
    EXPECT_EQ(table.at("$(a)"), "x$(a)") << "present keys keep their value";
}

TEST(UpdateDescription, DependenciesAreResolvedAndCyclesAndRunawayTreesEndWithAnError)
{
    const std::string packages =
        "<package name='app' flavor='debug'><item local='a' remote='a'/>"
        "<depend_on_package name='lib'/><depend_on_package name='missing'/></package>"
        "<package name='lib' flavor='release' os='osLinux'/><package name='lib' flavor='debug' os='osLinux'>"
        "<item local='l'/></package>"
        "<package name='self'><depend_on_package name='self' os='osDontCare'/></package>"
        "<package name='ping' os='osLinux'><depend_on_package name='pong'/></package>"
        "<package name='pong' os='osLinux'><depend_on_package name='ping'/></package>"
        "<package name='empty'><depend_on_package name='' os='osDontCare'/></package>"
        "<package name='' os='osDontCare'/>";
    const ParseUpdateInfo parser(document(packages));

    hx::ErrorID error = hx::NoError;
    const SmartPtr<melko::Package> app = parser.findPackage(&error, product("app", "osDontCare", "debug"));
    ASSERT_TRUE(app);
    ASSERT_EQ(app->mDependencies.size(), 1u);
    EXPECT_EQ(app->mDependencies[0]->mProduct.getFlavour(), "debug") << "the parent's flavour, this system's OS";
    EXPECT_EQ(error, hx::sl_ValueMissing) << "the dependency's item lacks its remote name; an earlier error stays";
    error = hx::NoError;
    parser.findPackage(&error, product("lib", "osLinux", "release"));
    EXPECT_EQ(error, hx::NoError);

    struct Case {
        const char* name;
        hx::ErrorID error;
    };
    for (const Case& c : {Case{"self", hx::sl_DataContentError}, Case{"ping", hx::sl_DataContentError},
                          Case{"empty", hx::NoError}}) {
        SCOPED_TRACE(c.name);
        error = hx::NoError;
        const SmartPtr<melko::Package> found = parser.findPackage(&error, product(c.name, "osDontCare"));
        ASSERT_TRUE(found);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(found->mDependencies.size(), c.error ? size_t(c.name == std::string("ping")) : 1u);
    }
    EXPECT_EQ(names(parser.findPackages(melko::osDontCare, melko::dontCare, melko::roleDontCare,
                                        melko::createVersionRange("*", "*"))),
              "app,lib,lib,self,ping,pong,empty,") << "cycles end without an error pointer as well";
}

TEST(UpdateDescription, DeepChainsAndExplodingTreesAreCutWithAnError)
{
    std::string chain, tree;
    for (int level = 0; level < 100; ++level) {
        const std::string name = "c" + std::to_string(level), next = "c" + std::to_string(level + 1);
        chain += "<package name='" + name + "' os='osDontCare'><depend_on_package name='" + next +
            "' os='osDontCare'/></package>";
    }
    // Each level needs the next one twice: 2^40 packages unless resolving is cut.
    for (int level = 0; level < 40; ++level) {
        const std::string name = "t" + std::to_string(level), next = "t" + std::to_string(level + 1);
        tree += "<package name='" + name + "' os='osDontCare'><depend_on_package name='" + next +
            "' os='osDontCare'/><depend_on_package name='" + next + "' os='osDontCare'/></package>";
    }
    tree += "<package name='t40' os='osDontCare'/>";
    for (const std::string& packages : {chain, tree}) {
        const ParseUpdateInfo parser(document(packages));
        hx::ErrorID error = hx::NoError;
        const SmartPtr<melko::Package> top = parser.findPackage(&error, product(packages == chain ? "c0" : "t0"));
        ASSERT_TRUE(top);
        EXPECT_EQ(error, hx::sl_DataContentError);
        size_t depth = 0;
        for (SmartPtr<melko::Package> at = top; !at->mDependencies.empty(); at = at->mDependencies.front())
            ++depth;
        EXPECT_LT(depth, melko::Package::cMaxDepth);
    }
}

TEST(ToolConfiguration, AToolCarriesItsItemAttributesOnlyWithAnItemAndItsNameInTheLocalesLanguage)
{
    const std::string tools =
        "<toolconfig><repositories><r name='tools' url='https://t.melko.test'/></repositories><packages>"
        "<package name='viewer' os='osLinux' version='2' startParams=' -v ' configFileFilter='*.cfg' needsTLX='7'>"
        "<displayname><de>Betrachter</de><fi>Katselin</fi><en>Viewer</en></displayname>"
        "<item local='$(packagename)' remote='$(tools)/viewer.zip'/><item local='second' remote='x'/></package>"
        "<package name='bare' startParams='-b' configFileFilter='*' needsTLX='1'><displayname><fr>x</fr></displayname>"
        "</package>"
        "<package name='flag0' needsTLX='0'><item local='a' remote='b'/></package>"
        "<package name='flagWord' needsTLX='true'><item local='a' remote='b'/></package>"
        "<package name='flagEmpty' needsTLX=''><item local='a'/></package>"
        "<package name='flagMinus' needsTLX='-1'><item local='a' remote='b'/></package>"
        "<package name='filipino'><displayname><fi>Katselin</fi><fil>Tagatingin</fil><en>Viewer</en>"
        "</displayname></package>"
        "</packages></toolconfig>";
    const service::ParseToolConfig parser(tools);
    const QLocale kept;
    struct Case {
        const char* locale;
        const char* displayName;
    };
    // Filipino's code "fil" begins as Finnish's "fi" does.
    for (const Case& c : {Case{"fr_FR", "Viewer"}, Case{"de_AT", "Betrachter"}, Case{"fi_FI", "Katselin"},
                          Case{"fil_PH", "Viewer"}, Case{"C", "Viewer"}}) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(c.locale));
        hx::ErrorID error = hx::NoError;
        const SmartPtr<melko::ToolPackage> viewer = parser.findPackage(&error, product("viewer"));
        ASSERT_TRUE(viewer && viewer->mItem);
        EXPECT_EQ(error, hx::NoError);
        EXPECT_EQ(viewer->mDisplayName, c.displayName);
        EXPECT_EQ(viewer->mStartParams, "-v");
        EXPECT_EQ(viewer->mConfigFileFilter, "*.cfg");
        EXPECT_TRUE(viewer->mNeedsTLX);
        EXPECT_EQ(viewer->mItem->local(), "$(packagename)") << "only the first item counts";
        EXPECT_EQ(viewer->mItem->minVersion().asString(), "2.0.0.0");
        EXPECT_EQ(service::ParseToolConfig::replaceMacros(viewer->mItem->remote(), viewer->mItem->macros()),
                  "https://t.melko.test/viewer.zip");
    }
    // A three-letter language finds its own name.
    QLocale::setDefault(QLocale("fil_PH"));
    const SmartPtr<melko::ToolPackage> filipino = parser.findPackage(nullptr, product("filipino"));
    QLocale::setDefault(kept);
    ASSERT_TRUE(filipino);
    EXPECT_EQ(filipino->mDisplayName, "Tagatingin");
    EXPECT_EQ(parser.getRepositoryPath("tools"), "https://t.melko.test/");

    const SmartPtr<melko::ToolPackage> bare = parser.findPackage(nullptr, product("bare"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->mItem);
    EXPECT_EQ(bare->mStartParams + bare->mConfigFileFilter + bare->mDisplayName, "");
    EXPECT_FALSE(bare->mNeedsTLX) << "set only with an item";
    for (const char* name : {"flag0", "flagWord", "flagEmpty"}) {
        hx::ErrorID error = hx::NoError;
        const SmartPtr<melko::ToolPackage> tool = parser.findPackage(&error, product(name));
        ASSERT_TRUE(tool) << name;
        EXPECT_FALSE(tool->mNeedsTLX) << name;
        EXPECT_EQ(error, std::string(name) == "flagEmpty" ? hx::sl_ValueMissing : hx::NoError) << name;
    }
    const SmartPtr<melko::ToolPackage> minus = parser.findPackage(nullptr, product("flagMinus"));
    ASSERT_TRUE(minus);
    EXPECT_TRUE(minus->mNeedsTLX) << "any number but 0 is yes";

    hx::ErrorID error = hx::NoError;
    EXPECT_FALSE(service::ParseToolConfig("<toolconfig><packages>").findPackage(&error, product("*")));
    EXPECT_EQ(error, hx::hx_UpdateInfoNotFound) << "a malformed document";
    error = hx::NoError;
    EXPECT_FALSE(service::ParseToolConfig(document("<package name='viewer'/>")).findPackage(&error, product("*")))
        << "an update description is no tool configuration";
    EXPECT_EQ(error, hx::hx_UpdateInfoNotFound);
}

} // namespace
