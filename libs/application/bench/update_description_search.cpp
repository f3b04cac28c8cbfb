// One search of an update description of 10,000 packages: the document read and the package
// sought found, once for the last package of the document (the longest walk) and once for
// every package of this system's kind. Each package has one item and depends on the one
// before it, up to the resolution's bounds.
#include "service/private/ParseUpdateInfo.h"
#include "startup/VersionRange.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kPackages = 10000;

const std::string& description()
{
    static const std::string text = [] {
        std::string xml = "<?xml version='1.0'?><updateinfo><repositories><r name='main' "
                          "url='https://updates.melko.test/base/'/></repositories><packages>";
        for (int index = 0; index < kPackages; ++index) {
            const std::string name = "package" + std::to_string(index);
            xml += "<package name='" + name + "' os='" + (index % 2 ? "osLinux" : "osMacOSx") +
                   "' flavor='release' role='guest' version='15.0." + std::to_string(index) + "'>";
            xml += "<item local='$(packagename)/$(version)' remote='$(main)" + name + ".zip' minv='15' maxv='16'/>";
            if (index > 0)
                xml += "<depend_on_package name='package" + std::to_string(index - 1) + "'/>";
            xml += "</package>";
        }
        return xml + "</packages></updateinfo>";
    }();
    return text;
}

void BM_FindTheLastPackage(benchmark::State& state)
{
    melko::ProductInfo product;
    product.merge("package" + std::to_string(kPackages - 1), "osLinux", "release");
    for (auto _ : state) {
        const service::ParseUpdateInfo parser(description());
        hx::ErrorID error = hx::NoError;
        benchmark::DoNotOptimize(parser.findPackage(&error, product));
    }
    state.counters["document_MiB"] = static_cast<double>(description().size()) / (1024.0 * 1024.0);
}

void BM_FindEveryPackageOfThisSystem(benchmark::State& state)
{
    const auto range = melko::createVersionRange("*", "*");
    size_t found = 0;
    for (auto _ : state) {
        const service::ParseUpdateInfo parser(description());
        found = parser.findPackages(melko::osLinux, melko::release, melko::guest, range).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["packages_found"] = static_cast<double>(found);
}

BENCHMARK(BM_FindTheLastPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEveryPackageOfThisSystem)->Unit(benchmark::kMillisecond);

} // namespace
