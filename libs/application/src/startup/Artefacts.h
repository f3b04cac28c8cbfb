#pragma once
// Placing a file (an artefact) into a folder, above all a product's repository folder,
// unless an equal file is there already; and the repository copy of the running program.
// A copied file never lands in a folder others than its owner may write to. Any thread.

#include "ErrorID.h"
#include "startup/ComponentInfo.h"

#include <string>

namespace melko {

class ProductInfo;

// Copies source to targetFolder + targetName (the folder ends with "/"). Answers 0 when
// copied (resultPath := the target), sl_ObjectExists when an equal file is there (resultPath
// := the target), hx_FileDoesNotExists for a source that is no regular file (resultPath
// untouched), hx_WrongName for a target name that is no plain file name, hx_AccessDenied for
// a folder others may write to, or the error of creating the folder or copying (resultPath :=
// the source).
hx::ErrorID tryCopyArtefakt(const std::string& targetFolder, const std::string& source, const std::string& targetName,
                            std::string* resultPath);
// The same with the source's own file name.
hx::ErrorID tryCopyArtefakt(const std::string& targetFolder, const std::string& source, std::string* resultPath);
// Into the product's folder of the component; hx_WrongName when the product has none,
// hx_AccessDenied when the folder would leave the repository root.
hx::ErrorID tryCopyArtefaktIntoRepository(const ProductInfo& product, const ComponentInfo& component,
                                          const std::string& source, std::string* resultPath);
hx::ErrorID tryCopyArtefaktIntoRepository(const ProductInfo& product, const ComponentInfo& component,
                                          const std::string& source, const std::string& targetName,
                                          std::string* resultPath);

// The repository copy of the running program (product "core", component melko_app in the
// program's version), made when missing; the program's own path when no copy can be made.
std::string getProcessPathFromWithinRepository();

} // namespace melko
