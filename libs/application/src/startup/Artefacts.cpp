#include "startup/Artefacts.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "startup/ProductInfo.h"
#include "startup/RepositoryGuard.h"

#include <sys/stat.h>

namespace melko {

namespace {

const uint32_t kEqualFile = hx::io::Path::CMP_SIZE | hx::io::Path::CMP_MODIFICATION_DATE;

bool isRegularFile(const std::string& path)
{
    return (hx::io::Path(path, true).getAttributes() & hx::io::ATTRIBUTE_FILE) != 0;
}

// A copied program must not be changeable by others than its owner.
void withholdWriteFromOthers(const std::string& file)
{
    struct stat st {};
    if (lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)))
        chmod(file.c_str(), st.st_mode & 07755);
}

// A refused copy leaves the caller with the source's path, as tryCopyArtefakt does.
hx::ErrorID refusedCopy(const std::string& source, std::string* resultPath)
{
    if (resultPath && isRegularFile(source))
        *resultPath = source;
    return hx::hx_AccessDenied;
}

} // namespace

hx::ErrorID tryCopyArtefakt(const std::string& targetFolder, const std::string& source, const std::string& targetName,
                            std::string* resultPath)
{
    if (!isRegularFile(source))
        return hx::hx_FileDoesNotExists;
    if (resultPath)
        *resultPath = source;
    if (!RepositoryGuard::isPlainName(targetName))
        return hx::hx_WrongName;
    const std::string target = targetFolder + targetName;
    if (hx::io::fileEquals(source, target, kEqualFile)) {
        if (resultPath)
            *resultPath = target;
        return hx::sl_ObjectExists;
    }
    hx::ErrorID result = hx::io::createSharedFolders(targetFolder);
    if (result == hx::NoError) {
        hx::io::allowRdWrAccessByEverybody(targetFolder, false);
        if (!RepositoryGuard::isWritableOnlyByOwner(hx::io::Path::StripFinalSeparator(targetFolder))) {
            hx::FullLog(hx::LogError) << "no copy into '" << targetFolder << "': others may write there" << std::endl;
            return hx::hx_AccessDenied;
        }
        const std::string from = hx::io::Path(source, true).GetCanonicalPath_wo_Separator();
        result = hx::io::Path::copyFile(target.c_str(), from.c_str(), nullptr, nullptr, 0);
    }
    // A failed copy still counts when an equal file is there, for example one that another
    // process copied meanwhile.
    if (result != hx::NoError && hx::io::fileEquals(source, target, kEqualFile))
        result = hx::NoError;
    if (result == hx::NoError) {
        withholdWriteFromOthers(target);
        if (resultPath)
            *resultPath = target;
    }
    return result;
}

hx::ErrorID tryCopyArtefakt(const std::string& targetFolder, const std::string& source, std::string* resultPath)
{
    return tryCopyArtefakt(targetFolder, source, hx::io::Path(source, true).GetFile(), resultPath);
}

hx::ErrorID tryCopyArtefaktIntoRepository(const ProductInfo& product, const ComponentInfo& component,
                                          const std::string& source, const std::string& targetName,
                                          std::string* resultPath)
{
    const std::string folder = product.getRepositoryLocation(component);
    if (folder.empty())
        return hx::hx_WrongName;
    const std::string base = ProductInfo::getRootBase(ProductInfo::getRepositoryRoot());
    if (!RepositoryGuard::liesBelow(base, folder))
        return refusedCopy(source, resultPath);
    // The folders are made first, so that every one of them can be checked before the copy.
    if (isRegularFile(source) && hx::io::createSharedFolders(folder) == hx::NoError &&
        !RepositoryGuard::liesBelowOwnedFolders(base, folder))
        return refusedCopy(source, resultPath);
    return tryCopyArtefakt(folder, source, targetName, resultPath);
}

hx::ErrorID tryCopyArtefaktIntoRepository(const ProductInfo& product, const ComponentInfo& component,
                                          const std::string& source, std::string* resultPath)
{
    return tryCopyArtefaktIntoRepository(product, component, source, hx::io::Path(source, true).GetFile(),
                                         resultPath);
}

std::string getProcessPathFromWithinRepository()
{
    const std::string program = hx::io::getProcessPathWithName();
    const ProductInfo core("core", release, undefined, "");
    const ComponentInfo component(melko_app, VersionInfo::createMinVersion(hx::io::getModuleVersion(program)));
    std::string result = program;
    std::string copied;
    const hx::ErrorID outcome = tryCopyArtefaktIntoRepository(core, component, program, &copied);
    if (outcome == hx::NoError || outcome == hx::sl_ObjectExists)
        result = copied;
    return result;
}

} // namespace melko
