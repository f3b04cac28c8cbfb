// Stored values of a process record as another process may have left them (the pid, finish
// name, custom pairs' XML and address on lines of their own): reading them, the finish names
// and the custom XML alone give defaults or the pairs unchanged, never a crash.
#include "FuzzFolder.h"

#include "io/SettingsPersister.h"
#include "remote_process/PsInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; lines.size() < 4 && std::getline(in, line);)
        lines.push_back(line);
    lines.resize(4);

    service::PsInfo::Pairs custom{{"kept", "pair"}};
    service::PsInfo::customFromXml(text, custom);
    service::psFinishModeFrom(lines[1], service::ByRequest, service::ByRequest);

    static const FuzzFolder folder("process-records");
    static SettingsPersister& store = *[] {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           folder.path().empty() ? QString("/nonexistent") : QString::fromStdString(folder.path()));
        return new SettingsPersister(QSettings::IniFormat, QSettings::UserScope, "process-records-fuzz", "records");
    }();
    const service::PsInfo record = service::PsInfo::create("fuzzed");
    store.setValue(record.entryPath("pid"), QString::fromStdString(lines[0]));
    store.setValue(record.entryPath("finish"), QString::fromStdString(lines[1]));
    store.setValue(record.entryPath("custom"), QString::fromStdString(lines[2]));
    store.setValue(record.entryPath("local_url"), QString::fromStdString(lines[3]));
    service::PsInfo read = service::PsInfo::createFrom(store, "fuzzed");
    (void)read.isRunning();
    return 0;
}
