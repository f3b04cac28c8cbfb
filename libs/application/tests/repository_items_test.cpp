#include "startup/Artefacts.h"
#include "startup/Package.h"
#include "startup/ProductInfo.h"
#include "startup/RepositoryGuard.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "support/RepositoryFolders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace melko;
using test_support::TempFolder;

TEST(RepositoryItemTest, CreatesItemsWithLowerBoundRanges)
{
    struct Case {
        const char *local, *remote, *minv, *maxv;
        hx::ErrorID before, after;
        const char *min, *max;
    } cases[] = {
        {"lib.so", "lib.zip", "", "", hx::NoError, hx::NoError, "*", "*"},
        {"lib.so", "lib.zip", "1.2", "2.1", hx::NoError, hx::NoError, "1.2.0.0", "2.1.0.0"},
        {"lib.so", "lib.zip", " * ", "3", hx::NoError, hx::NoError, "*", "3.0.0.0"},
        {"lib.so", "", "1", "", hx::NoError, hx::sl_ValueMissing, "1.0.0.0", "*"},
        {"", "lib.zip", "", "", hx::NoError, hx::sl_ValueMissing, "*", "*"},
        {"lib.so", "", "", "", hx::hx_Quit, hx::hx_Quit, "*", "*"}, // an earlier error stays
        {"lib.so", "lib.zip", "x", "", hx::NoError, hx::NoError, "-1.0.0.0", "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + "|" + c.remote + "|" + c.minv + "|" + c.maxv);
        hx::ErrorID error = c.before;
        SmartPtr<Item> item = Item::create(&error, c.local, c.remote, c.minv, c.maxv, {{Item::cOsMacro, "osLinux"}});
        ASSERT_TRUE(item);
        EXPECT_EQ(error, c.after);
        EXPECT_EQ(item->local(), c.local);
        EXPECT_EQ(item->remote(), c.remote);
        EXPECT_EQ(item->minVersion().asString(), c.min);
        EXPECT_EQ(item->maxVersion().asString(), c.max);
        EXPECT_EQ(item->macros().at("$(os)"), "osLinux");
    }
    EXPECT_TRUE(Item::create(nullptr, "", "", "", "", {}));
    EXPECT_STREQ(Item::cDefaultLibPath, "$(localrepository)/Common/$(packagename)/$(flavor)/$(version)/");
    EXPECT_STREQ(Item::cDefaultAppEntryPath, "$(localrepository)/$(packagename)/$(flavor)/$(version)/");
}

namespace {

SmartPtr<Package> package(std::initializer_list<SmartPtr<Item>> items, std::initializer_list<SmartPtr<Package>> deps)
{
    SmartPtr<Package> made(new Package);
    made->mItems = items;
    made->mDependencies = deps;
    return made;
}

SmartPtr<Item> item(const char* name)
{
    return Item::create(nullptr, name, name, "", "", {});
}

std::string namesOf(const Package::ItemList& list)
{
    std::string names;
    for (const auto& entry : list)
        names += entry->local() + " ";
    return names;
}

} // namespace

TEST(RepositoryPackageTest, ResolvesOwnItemsThenDependenciesInOrder)
{
    SmartPtr<Item> shared = item("shared");
    SmartPtr<Package> left = package({shared, item("l")}, {});
    SmartPtr<Package> right = package({shared}, {package({item("r2")}, {})});
    hx::ErrorID error = hx::NoError;
    EXPECT_EQ(namesOf(*package({}, {left, right})->resolvePackage(&error)), "shared l shared r2 ");
    EXPECT_EQ(error, hx::NoError);
    EXPECT_EQ(namesOf(*package({item("own")}, {left, left})->resolvePackage()), "own shared l shared l ");
    EXPECT_TRUE(package({}, {})->resolvePackage()->empty());
}

TEST(RepositoryPackageTest, CyclesAndDeepChainsEndWithAnError)
{
    SmartPtr<Package> a = package({item("a")}, {});
    SmartPtr<Package> b = package({item("b")}, {a});
    a->mDependencies.push_back(b);
    a->mDependencies.push_back(a);
    hx::ErrorID error = hx::NoError;
    EXPECT_EQ(namesOf(*a->resolvePackage(&error)), "a b ");
    EXPECT_EQ(error, hx::sl_DataContentError);
    a->mDependencies.clear(); // the test's own reference cycle

    SmartPtr<Package> chain = package({item("end")}, {});
    for (size_t depth = 0; depth < 2 * Package::cMaxDepth; ++depth)
        chain = package({}, {chain});
    error = hx::NoError;
    EXPECT_TRUE(chain->resolvePackage(&error)->empty());
    EXPECT_EQ(error, hx::sl_DataContentError);

    // Every package depends twice on the next: 2^40 ways, cut at the bound.
    SmartPtr<Package> wide = package({item("leaf")}, {});
    for (int level = 0; level < 40; ++level)
        wide = package({}, {wide, wide});
    error = hx::NoError;
    EXPECT_LE(wide->resolvePackage(&error)->size(), Package::cMaxResolvedPackages);
    EXPECT_EQ(error, hx::sl_DataContentError);
}

namespace {

class Artefacts : public test_support::RepositoryFolders {
protected:
    void SetUp() override
    {
        RepositoryFolders::SetUp();
        mSource = mWork / "tool.bin";
        test_support::writeFile(mSource, "tool bytes");
    }

    TempFolder mWork;
    std::string mSource;
};

unsigned ownerOf(const std::string& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_uid : ~0u;
}

} // namespace

TEST_F(Artefacts, CopiesUnlessAnEqualFileIsThere)
{
    const std::string folder = mWork / "target/sub/";
    std::string result = "untouched";
    EXPECT_EQ(tryCopyArtefakt(folder, mWork / "missing", &result), hx::hx_FileDoesNotExists);
    EXPECT_EQ(result, "untouched");
    EXPECT_EQ(tryCopyArtefakt(folder, mWork.path(), &result), hx::hx_FileDoesNotExists); // a folder
    EXPECT_EQ(tryCopyArtefakt(mWork.path() + "/", mSource, &result), hx::sl_ObjectExists); // onto itself
    EXPECT_EQ(result, mSource);

    EXPECT_EQ(tryCopyArtefakt(folder, mSource, "renamed.bin", &result), hx::NoError);
    EXPECT_EQ(result, folder + "renamed.bin");
    EXPECT_EQ(test_support::readFile(result), "tool bytes");
    EXPECT_EQ(test_support::modeOf(mWork / "target"), 0755u);
    EXPECT_EQ(test_support::modeOf(mWork / "target/sub"), 0755u);
    EXPECT_EQ(tryCopyArtefakt(folder, mSource, "renamed.bin", &result), hx::sl_ObjectExists);
    EXPECT_EQ(result, folder + "renamed.bin");

    test_support::writeFile(mSource, "new tool bytes");
    EXPECT_EQ(tryCopyArtefakt(folder, mSource, "renamed.bin", nullptr), hx::NoError);
    EXPECT_EQ(test_support::readFile(folder + "renamed.bin"), "new tool bytes");

    for (const char* name : {"", "..", "a/b", "../escape"}) {
        result.clear();
        EXPECT_EQ(tryCopyArtefakt(folder, mSource, name, &result), hx::hx_WrongName) << name;
        EXPECT_EQ(result, mSource);
    }
}

TEST_F(Artefacts, NoFolderOthersMayWriteToReceivesACopy)
{
    // The target folder itself is made writable by its owner only before the copy.
    const std::string folder = mWork / "open/";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    std::string result;
    EXPECT_EQ(tryCopyArtefakt(folder, mSource, &result), hx::NoError);
    EXPECT_EQ(test_support::modeOf(mWork / "open"), 0755u);

    // Below the repository root every folder counts, not only the last.
    const ProductInfo product("alpha.beta", release, "");
    const ComponentInfo component(artifacts, VersionInfo(1, 0, 0, 0));
    const std::string location = product.getRepositoryLocation(component);
    ASSERT_EQ(hx::io::createSharedFolders(location), hx::NoError);
    const std::string packageFolder = ProductInfo::getRepositoryRoot() + "alpha.beta";
    ASSERT_EQ(chmod(packageFolder.c_str(), 0777), 0);
    EXPECT_EQ(tryCopyArtefaktIntoRepository(product, component, mSource, &result), hx::hx_AccessDenied);
    EXPECT_EQ(result, mSource);
    EXPECT_FALSE(test_support::existsNoFollow(location + "tool.bin"));
}

TEST_F(Artefacts, RepositoryCopiesStayInsideTheRoot)
{
    const ProductInfo product("alpha.beta", release, "");
    const ComponentInfo component(artifacts, VersionInfo(2, 0, 0, 0));
    std::string result;
    EXPECT_EQ(tryCopyArtefaktIntoRepository(product, component, mSource, &result), hx::NoError);
    EXPECT_EQ(result, ProductInfo::getRepositoryRoot() + "alpha.beta/artifacts/release/2.0.0.0/tool.bin");

    EXPECT_EQ(tryCopyArtefaktIntoRepository(ProductInfo("../../x", release, ""), component, mSource, &result),
              hx::hx_WrongName);

    TempFolder outside;
    ASSERT_EQ(symlink(outside.path().c_str(), (ProductInfo::getRepositoryRoot() + "linked").c_str()), 0);
    EXPECT_EQ(tryCopyArtefaktIntoRepository(ProductInfo("linked", release, ""), component, mSource, &result),
              hx::hx_AccessDenied);
    EXPECT_FALSE(test_support::existsNoFollow(outside / "artifacts"));
}

// Another user may make the maker's folder below a shared root all may write to before the
// product does: in a folder of his he may swap whatever root copies there, so nothing is copied
// into it, nor taken as lying in the repository (the autostart's check); root's sticky folder,
// as the shared root itself is, keeps names to their owners but lets others add theirs.
TEST_F(Artefacts, NoFolderOfAnotherUsersOnTheWayReceivesACopy)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
    } folders[] = {
        {"another user's", 65534, 0755},
        {"another user's, closed to others", 65534, 0700},
        {"another user's, sticky", 65534, 01777},
    };
    const ProductInfo product("alpha.beta", release, "");
    const ComponentInfo component(artifacts, VersionInfo(1, 0, 0, 0));
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.what);
        ASSERT_EQ(chmod(mShared.path().c_str(), 01777), 0);
        const std::string maker = shared() + "quvenal";
        ASSERT_EQ(mkdir(maker.c_str(), 0700), 0);
        ASSERT_TRUE(test_support::handFolderTo(maker, folder.owner, folder.mode));
        std::string result;
        EXPECT_EQ(tryCopyArtefaktIntoRepository(product, component, mSource, &result), hx::hx_AccessDenied);
        EXPECT_EQ(result, mSource);
        EXPECT_FALSE(test_support::existsNoFollow(product.getRepositoryLocation(component) + "tool.bin"));
        test_support::writeFile(maker + "/tool.bin", "his program");
        EXPECT_FALSE(RepositoryGuard::liesBelow(shared(), maker + "/tool.bin"));
        ASSERT_EQ(hx::io::Remove(maker, false, nullptr), hx::NoError);
    }
}

TEST_F(Artefacts, TheRunningProgramIsCopiedIntoOwnerOnlyFolders)
{
    const std::string program = hx::io::getProcessPathWithName();
    const std::string version = VersionInfo::createMinVersion(hx::io::getModuleVersion(program)).asString();
    const std::string expected = ProductInfo::getRepositoryRoot() + "Common/melko_app/release/" + version + "/" +
                                 hx::io::Path(program, true).GetFile();
    EXPECT_EQ(getProcessPathFromWithinRepository(), expected);
    EXPECT_TRUE(hx::io::fileEquals(program, expected, hx::io::Path::CMP_SIZE));
    for (std::string folder = hx::io::Path(expected, true).GetDirectory();
         folder.size() > mShared.path().size() + 1 && folder.size() > mUserData.path().size() + 1;
         folder = hx::io::Path(hx::io::Path::StripFinalSeparator(folder), true).GetDirectory()) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(test_support::modeOf(hx::io::Path::StripFinalSeparator(folder)), 0755u);
        EXPECT_EQ(ownerOf(folder), getuid());
    }
    EXPECT_EQ(test_support::modeOf(expected) & 022, 0u);
    EXPECT_EQ(getProcessPathFromWithinRepository(), expected); // the copy is there: kept

    // No copy can be made: the program's own path.
    ASSERT_EQ(hx::io::Remove(ProductInfo::getRepositoryRoot(), false, nullptr), hx::NoError);
    test_support::writeFile(ProductInfo::getRepositoryRoot().substr(0, ProductInfo::getRepositoryRoot().size() - 1),
                            "a file where the root should be");
    EXPECT_EQ(getProcessPathFromWithinRepository(), program);
}
