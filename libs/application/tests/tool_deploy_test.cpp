// The client's tool deployment over file addresses with a tool root in a temporary folder: a
// tool file or a ZIP archive without version lands at its path below the root, a refused
// download leaves nothing and is fetched again at the next attempt, a download takes the
// address's decoded name, is looked for under it and never written through a link at it, an
// address whose decoded name is no single file is refused, a present tool is not
// fetched again and is found, a path outside the root is refused before any download or
// search, tools are looked up in a tool configuration document, and requests that run at the
// same time each answer with their own entries.
#include "network/WebAccessService.h"
#include "service/ServiceRepository.h"
#include "service/private/ExternalToolDeployImpl.h"
#include "service/private/ExternalToolUpdater.h"
#include "startup/ProductEnums.h"
#include "startup/ToolPackage.h"

#include "deflate/Zip.h"
#include "support/CoreApplication.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace {

class ToolDeploy : public testing::Test {
protected:
    void SetUp() override
    {
        test_support::coreApplication();
        repository.registerType<service::WebAccessService>();
        deploy = SmartPtr<service::ExternalToolDeployImpl>(new service::ExternalToolDeployImpl(root.path()));
        deploy->setRepository(&repository);
        deploy->onCreationDone();
    }

    // The code the deployment answers.
    hx::ErrorID install(const std::string& target, const std::string& address)
    {
        auto answers = std::make_shared<std::vector<hx::ErrorID>>();
        deploy->updateApps(target, address, [answers](hx::ErrorID e) { answers->push_back(e); }, {});
        EXPECT_TRUE(test_support::eventuallyOnMainThread([answers] { return !answers->empty(); }));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(answers->size(), 1u);
        return answers->empty() ? hx::sl_GeneralException : answers->front();
    }

    // The code findApps answers.
    hx::ErrorID find(const std::string& target)
    {
        auto answers = std::make_shared<std::vector<hx::ErrorID>>();
        deploy->findApps(target, "file:///unused", [answers](hx::ErrorID e) { answers->push_back(e); });
        EXPECT_EQ(answers->size(), 1u) << "the search is done when the call returns";
        return answers->empty() ? hx::sl_GeneralException : answers->front();
    }

    struct Lookup {
        hx::ErrorID error = hx::NoError;
        SmartPtr<melko::ToolPackage> tool;
    };
    Lookup findToolInfo(const std::string& name, const std::string& address)
    {
        auto answers = std::make_shared<std::vector<Lookup>>();
        deploy->findToolInfo(
            name, address,
            [answers](const SmartPtr<melko::ToolPackage>& tool) { answers->push_back({hx::NoError, tool}); },
            [answers](hx::ErrorID e) { answers->push_back({e, {}}); });
        EXPECT_TRUE(test_support::eventuallyOnMainThread([answers] { return !answers->empty(); }));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(answers->size(), 1u);
        return answers->empty() ? Lookup{hx::sl_GeneralException, {}} : answers->front();
    }

    // An archive at `path` holding one entry of that name and content.
    void writeZip(const std::string& path, const std::string& entry, const std::string& content)
    {
        std::filesystem::create_directories(served / "staging");
        test_support::writeFile(served / ("staging/" + entry), content);
        void* archive = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(archive, nullptr);
        ASSERT_EQ(hx::deflate::zipFile(archive, "", served / ("staging/" + entry)), ZIP_OK);
        ASSERT_EQ(zipClose(archive, nullptr), ZIP_OK);
    }

    test_support::TempFolder root;
    test_support::TempFolder served;
    service::ServiceRepository repository;
    SmartPtr<service::ExternalToolDeployImpl> deploy;
};

} // namespace

TEST_F(ToolDeploy, AToolFileOrAnArchiveWithoutVersionLandsAtItsPathBelowTheRoot)
{
    test_support::writeFile(served / "viewer.sh", "#version=1.2\n");
    EXPECT_EQ(install(root / "viewer/viewer.sh", "file://" + served / "viewer.sh"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "viewer/viewer.sh"), "#version=1.2\n");

    writeZip(served / "probe.zip", "probe", "probe");
    EXPECT_EQ(install(root / "probe/probe", "file://" + served / "probe.zip"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "probe/probe"), "probe");

    // Present: not fetched again, even with its source gone.
    std::filesystem::remove(served / "viewer.sh");
    EXPECT_EQ(install(root / "viewer/viewer.sh", "file://" + served / "viewer.sh"), hx::NoError);
}

// A refused download lands where the tool goes: kept there, it would count as the tool or be
// unpacked again, and the next installation would answer without fetching anything; nor does
// an archive without the tool leave its other entries in the tool's folder.
TEST_F(ToolDeploy, ARefusedDownloadLeavesNothingAndTheNextAttemptFetchesAgain)
{
    struct Case {
        const char* served;
        const char* target;
        const char* fetched; // where the download lands
        hx::ErrorID refused;
    };
    const Case cases[] = {
        {"viewer.sh", "viewer/viewer.sh", "viewer/viewer.sh", hx::sl_UnknownVersion}, // no version, no archive
        {"page.zip", "page/page", "page/page.zip", hx::hx_WrongFormat},    // an error page named as an archive
        {"other.zip", "other/other", "other/other.zip", hx::hx_DoesNotExists}, // an archive without the tool
    };
    test_support::writeFile(served / "viewer.sh", "no version in here");
    test_support::writeFile(served / "page.zip", "<html>error page</html>");
    writeZip(served / "other.zip", "not_the_tool", "x");
    for (const Case& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(install(root / c.target, "file://" + served / c.served), c.refused) << c.served << attempt;
            EXPECT_FALSE(std::filesystem::exists(root / c.target)) << c.served << attempt;
            EXPECT_FALSE(std::filesystem::exists(root / c.fetched)) << c.served << attempt;
            const std::filesystem::path folder = std::filesystem::path(root / c.target).parent_path();
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0) << c.served << attempt;
            EXPECT_EQ(find(root / c.target), hx::hx_DoesNotExists) << c.served << attempt;
        }
    }
    test_support::writeFile(served / "viewer.sh", "#version=1.3\n");
    EXPECT_EQ(install(root / "viewer/viewer.sh", "file://" + served / "viewer.sh"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "viewer/viewer.sh"), "#version=1.3\n");
    std::filesystem::remove(served / "page.zip");
    writeZip(served / "page.zip", "page", "page");
    EXPECT_EQ(install(root / "page/page", "file://" + served / "page.zip"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "page/page"), "page");
}

// The download takes the address's decoded name, which is the name of the tool's own path.
TEST_F(ToolDeploy, AToolWhoseAddressIsPercentEncodedIsInstalledUnderItsDecodedName)
{
    test_support::writeFile(served / "a b.sh", "#version=1.0\n");
    EXPECT_EQ(install(root / "viewer/a b.sh", "file://" + served / "a%20b.sh"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "viewer/a b.sh"), "#version=1.0\n");
    EXPECT_FALSE(std::filesystem::exists(root / "viewer/a%20b.sh"));

    // Decoded once: an escaped "%" names the file "c%20d.sh", which is fetched as addressed,
    // never "c d.sh" that a second decoding would name.
    test_support::writeFile(served / "c%20d.sh", "#version=1.0\n");
    test_support::writeFile(served / "c d.sh", "#version=2.0\n");
    EXPECT_EQ(install(root / "viewer/c%20d.sh", "file://" + served / "c%2520d.sh"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "viewer/c%20d.sh"), "#version=1.0\n");
}

// The check for a present download looks for the name the download takes: a check under the
// address as written would miss an archive fetched as "t%20z.zip", and fetch over another tool's
// "a b.sh" and remove it when the fetch is refused.
TEST_F(ToolDeploy, APresentDownloadIsLookedForUnderItsDecodedName)
{
    std::filesystem::create_directories(root / "viewer");
    test_support::writeFile(root / "viewer/a b.sh", "#version=1.0\n");
    test_support::writeFile(served / "a b.sh", "no version");
    EXPECT_NE(install(root / "viewer/other.sh", "file://" + served / "a%20b.sh"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "viewer/a b.sh"), "#version=1.0\n");

    writeZip(served / "t z.zip", "tool", "tool");
    EXPECT_EQ(install(root / "viewer/tool", "file://" + served / "t%20z.zip"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "viewer/tool"), "tool");
    EXPECT_TRUE(std::filesystem::exists(root / "viewer/t z.zip"));
    std::filesystem::remove(served / "t z.zip");
    EXPECT_EQ(install(root / "viewer/tool", "file://" + served / "t%20z.zip"), hx::NoError) << "present";
}

// A name that holds a folder's separator or a zero byte once decoded names another file to the
// fetch ("a%2Fb.sh" fetches "a/b.sh"), the download or the copy ("a%5Cb.sh" lands as "b.sh") than
// to the check, and escapes that are no UTF-8 ("a%FEb.sh", "a%FFb.sh") would all read as one
// replacement character: each is refused before anything is fetched, as an address naming no
// file is.
TEST_F(ToolDeploy, AnAddressWhoseNameIsNoSingleFileOnceDecodedIsRefused)
{
    std::filesystem::create_directories(root / "viewer");
    std::filesystem::create_directories(served / "a");
    test_support::writeFile(root / "viewer/b.sh", "#version=1.0\n");
    // "c%00d.sh" reads as "c", "a%FEb.sh" as "a\uFFFDb.sh"
    for (const char* name : {"a/b.sh", "a\\b.sh", "b.sh", "c", "a\xEF\xBF\xBD" "b.sh"})
        test_support::writeFile(served / name, "no version");
    for (const char* name :
         {"a%2Fb.sh", "a%2fb.sh", "a%5Cb.sh", "c%00d.sh", "%2E%2E", "%2E", "", ".", "a%FEb.sh", "a%FFb.sh"}) {
        EXPECT_EQ(install(root / "viewer/tool.sh", "file://" + served / name), hx::hx_WrongParameter) << name;
        EXPECT_EQ(test_support::readFile(root / "viewer/b.sh"), "#version=1.0\n") << name;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "viewer"), {}), 1) << name;
    }
    // Refused before the tool's folder is made for its download, too.
    EXPECT_EQ(install(root / "fresh/tool.sh", "file://" + served / "%2E"), hx::hx_WrongParameter);
    EXPECT_FALSE(std::filesystem::exists(root / "fresh"));
}

// Decoding can make a macro's token ("%24(" reads "$("): the check looks for the name the
// download takes, as it reads, not for the file that the token's value would name.
TEST_F(ToolDeploy, ATokenMadeByDecodingIsNotExpandedInTheNameLookedFor)
{
    const std::string expanded = root / ("viewer/t" + root.path() + ".zip");
    std::filesystem::create_directories(std::filesystem::path(expanded).parent_path());
    writeZip(expanded, "tool", "planted");
    writeZip(served / "t$(localrepository).zip", "tool", "served");
    EXPECT_EQ(install(root / "viewer/tool", "file://" + served / "t%24(localrepository).zip"), hx::NoError);
    EXPECT_EQ(test_support::readFile(root / "viewer/tool"), "served");
    EXPECT_TRUE(std::filesystem::exists(root / "viewer/t$(localrepository).zip"));
}

// Writing through a link at the download's name would put the bytes where it leads, outside the
// tool root, and a refused download would then remove the link instead of what it wrote.
TEST_F(ToolDeploy, ADownloadIsNotWrittenThroughALinkAtItsName)
{
    test_support::TempFolder outside;
    std::filesystem::create_directories(root / "viewer");
    std::filesystem::create_symlink(outside / "planted.sh", root / "viewer/viewer.sh");
    test_support::writeFile(served / "viewer.sh", "#version=1.0\n");
    EXPECT_EQ(install(root / "viewer/viewer.sh", "file://" + served / "viewer.sh"), hx::hx_CouldNotWriteFile);
    EXPECT_FALSE(std::filesystem::exists(outside / "planted.sh"));
    EXPECT_TRUE(std::filesystem::is_symlink(root / "viewer/viewer.sh"));
}

TEST_F(ToolDeploy, PathsOutsideTheToolRootAreRefusedBeforeAnyDownload)
{
    test_support::writeFile(served / "tool.sh", "#version=1.0\n");
    for (const std::string& target : {served / "tool.sh", root / "../escaped/tool.sh", root.path(), std::string()})
        EXPECT_EQ(install(target, "file://" + served / "tool.sh"), hx::hx_AccessDenied) << target;
    EXPECT_FALSE(std::filesystem::exists(root / "../escaped"));
    deploy->cancel("file://" + served / "not-pending.zip");
}

TEST_F(ToolDeploy, APresentToolFileIsFoundOnlyAtItsPathBelowTheRoot)
{
    EXPECT_EQ(find(root / "viewer/viewer.sh"), hx::hx_DoesNotExists);
    std::filesystem::create_directories(root / "viewer");
    test_support::writeFile(root / "viewer/viewer.sh", "no version in here");
    EXPECT_EQ(find(root / "viewer/viewer.sh"), hx::NoError) << "a tool counts whatever its version";
    EXPECT_EQ(find(root / "viewer/../viewer/viewer.sh"), hx::NoError);
    EXPECT_EQ(find(root / "viewer/other.sh"), hx::hx_DoesNotExists);
    test_support::writeFile(served / "tool.sh", "#version=1.0\n");
    EXPECT_EQ(find(served / "tool.sh"), hx::hx_AccessDenied) << "present, but outside the tool root";
    EXPECT_EQ(find(std::string()), hx::hx_AccessDenied);
}

TEST_F(ToolDeploy, ToolsAreLookedUpInTheToolConfiguration)
{
    std::ostringstream os;
    os << melko::currentOS();
    const std::string here = "os='" + os.str() + "'";
    test_support::writeFile(
        served / "toolconfig",
        "<toolconfig><repositories><repository name='tools' url=' file://" + served.path() +
            "/ '/></repositories><packages>"
            "<package name='viewer' " + here + " flavor='release' version='3'><item local='a' remote='b'/></package>"
            "<package name='viewer' " + here + " flavor='debug' version='2.5' startParams='-v' needsTLX='1'>"
            "<item local='viewer/$(version)/viewer.sh' remote='$(tools)viewer-$(version).sh'/>"
            "<displayname><en>Viewer</en></displayname></package>"
            "<package name='editor' " + here + " flavor='dontCare'><item local='editor/$(version)/e' remote='e'"
            " minv='1.2'/></package>"
            "<package name='release-only' " + here + " flavor='release'><item local='a' remote='b'/></package>"
            "<package name='windows' os='osWin32'><item local='a' remote='b'/></package>"
            "<package name='bare' " + here + "/>"
            "<package name='half' " + here + "><item remote='b'/></package>"
            "</packages></toolconfig>");
    const std::string address = "file://" + served / "toolconfig";

    const Lookup viewer = findToolInfo("viewer", address);
    ASSERT_EQ(viewer.error, hx::NoError);
    ASSERT_TRUE(viewer.tool && viewer.tool->mItem);
    EXPECT_EQ(viewer.tool->mItem->local(), "viewer/2.5.0.0/viewer.sh") << "debug wins over an earlier release";
    EXPECT_EQ(viewer.tool->mItem->remote(), "file://" + served / "viewer-2.5.0.0.sh");
    EXPECT_EQ(viewer.tool->mStartParams, "-v");
    EXPECT_TRUE(viewer.tool->mNeedsTLX);
    EXPECT_EQ(viewer.tool->mDisplayName, "Viewer");
    const Lookup editor = findToolInfo("ed*", address);
    ASSERT_EQ(editor.error, hx::NoError);
    EXPECT_EQ(editor.tool->mItem->local(), "editor/1.2.0.0/e") << "any flavour; the name is a pattern";

    struct Case {
        const char* name;
        hx::ErrorID error;
    };
    const Case failures[] = {
        {"release-only", hx::hx_UpdateInfoNotFound},
        {"windows", hx::hx_UpdateInfoNotFound},
        {"nothing", hx::hx_UpdateInfoNotFound},
        {"bare", hx::hx_WrongParameter},
        {"half", hx::sl_ValueMissing},
    };
    for (const Case& c : failures)
        EXPECT_EQ(findToolInfo(c.name, address).error, c.error) << c.name;

    test_support::writeFile(served / "broken", "<toolconfig><packages><package name='viewer' " + here + ">");
    EXPECT_EQ(findToolInfo("viewer", "file://" + served / "broken").error, hx::hx_UpdateInfoNotFound);
    test_support::writeFile(served / "wrong-root", "<updateinfo><packages><package name='viewer' " + here +
                                                       "><item local='a' remote='b'/></package></packages>"
                                                       "</updateinfo>");
    EXPECT_EQ(findToolInfo("viewer", "file://" + served / "wrong-root").error, hx::hx_UpdateInfoNotFound);
    EXPECT_NE(findToolInfo("viewer", "file://" + served / "missing").error, hx::NoError);
    EXPECT_EQ(findToolInfo("viewer", "http://tools.test/toolconfig").error, hx::hx_WrongParameter);
}

// Searches started while another one answers, and an installation whose download arrives after
// the last search found a tool that is gone by then: each answers with its own code and entry.
TEST_F(ToolDeploy, RequestsRunningAtTheSameTimeEachKeepTheirOwnEntries)
{
    using Entries = service::GenericUpdate::Entries;
    using Answers = std::vector<std::pair<hx::ErrorID, Entries>>;
    service::ExternalToolUpdater updater(root.path());
    updater.set(&repository);
    for (const char* tool : {"a/a.sh", "b/b.sh"}) {
        std::filesystem::create_directories(std::filesystem::path(root / tool).parent_path());
        test_support::writeFile(root / tool, "no version in here");
    }
    test_support::writeFile(served / "c.sh", "#version=1.0\n");
    const auto keep = [](const std::shared_ptr<Answers>& answers) {
        return [answers](hx::ErrorID e, const Entries& found) { answers->emplace_back(e, found); };
    };
    const auto installed = std::make_shared<Answers>();
    const auto first = std::make_shared<Answers>();
    const auto second = std::make_shared<Answers>();
    const auto missing = std::make_shared<Answers>();
    updater.updateApps(root / "c/c.sh", "file://" + served / "c.sh", keep(installed), {});
    updater.findApps(root / "a/a.sh", "file:///unused", [&](hx::ErrorID e, const Entries& found) {
        updater.findApps(root / "m/m.sh", "file:///unused", keep(missing));
        updater.findApps(root / "b/b.sh", "file:///unused", keep(second));
        keep(first)(e, found);
    });
    std::filesystem::remove(root / "b/b.sh");
    EXPECT_TRUE(test_support::eventuallyOnMainThread([installed] { return !installed->empty(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    const struct {
        const char* request;
        std::shared_ptr<Answers> answers;
        hx::ErrorID error;
        std::vector<std::string> entries;
    } cases[] = {
        {"the first search", first, hx::NoError, {root / "a/a.sh"}},
        {"the search started while it answered", second, hx::NoError, {root / "b/b.sh"}},
        {"a search that finds nothing", missing, hx::hx_DoesNotExists, {}},
        {"the installation", installed, hx::NoError, {root / "c/c.sh"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_EQ(c.answers->size(), 1u);
        EXPECT_EQ(c.answers->front().first, c.error);
        std::vector<std::string> entries;
        for (const auto& entry : c.answers->front().second)
            entries.push_back(entry.entry);
        EXPECT_EQ(entries, c.entries);
    }
    EXPECT_EQ(test_support::readFile(root / "c/c.sh"), "#version=1.0\n");
}
