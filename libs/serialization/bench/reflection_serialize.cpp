// Writing and reading a property object through its class record, in both encodings: after
// the first use no record is looked up by name and no lock is taken per value.
#include "Reflection.h"
#include "presentation/IProperty.h"
#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <benchmark/benchmark.h>

namespace {

class Options : public sl::IProperty {
    SL_REFLECTED_CLASS(Options, "bench::Options")
public:
    static void describe(sl::ClassDescription<Options>& c)
    {
        c.base<sl::IProperty>();
        c.property("mName", &Options::mName);
        c.property("mPort", &Options::mPort);
        c.property("mArea", &Options::mArea);
        c.property("mTags", &Options::mTags);
        c.property("mLimits", &Options::mLimits);
    }
    std::string mName = "options";
    int mPort = 8080;
    hx::Rect mArea{0, 0, 1920, 1080};
    std::vector<std::string> mTags{"a", "b", "c", "d"};
    std::map<std::string, long> mLimits{{"cpu", 4}, {"memory", 1l << 33}, {"files", 1024}};
};

template <class Encoding> void WriteOptions(benchmark::State& state)
{
    SmartPtr<Options> options(new Options());
    SmartPtr<Encoding> message(new Encoding());
    for (auto _ : state) {
        message->Clear();
        options->serialize(*message);
    }
}

void ReadOptionsXml(benchmark::State& state)
{
    SmartPtr<Options> options(new Options());
    SmartPtr<sl::XmlMessage> written(new sl::XmlMessage());
    options->serialize(*written);
    const SmartPtr<sl::SerialScatterGather> package = written->GetBinaryPackage();
    SmartPtr<sl::XmlMessage> reader(new sl::XmlMessage());
    for (auto _ : state) {
        reader->Initialize(*package, SmartPtr<sl::TypeRepository>());
        options->deserialize(*reader);
    }
}

void ReadOptionsJson(benchmark::State& state)
{
    SmartPtr<Options> options(new Options());
    SmartPtr<sl::JsonMessage> written(new sl::JsonMessage());
    options->serialize(*written);
    const std::string text = written->asCompactString();
    SmartPtr<sl::JsonMessage> reader(new sl::JsonMessage());
    for (auto _ : state) {
        reader->reset(text);
        options->deserialize(*reader);
    }
}

BENCHMARK_TEMPLATE(WriteOptions, sl::XmlMessage);
BENCHMARK_TEMPLATE(WriteOptions, sl::JsonMessage);
BENCHMARK(ReadOptionsXml);
BENCHMARK(ReadOptionsJson);

} // namespace
