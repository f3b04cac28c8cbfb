#pragma once
// The application object of a process: the Qt application combined with the application base,
// held as the process's singleton. Created first at start-up, destroyed last.

#include "manager.h"
#include "private/MelkoApplicationBase.h"

#include <QApplication>

#include <string>

namespace hx {

class MelkoApplication : public QApplication, public MelkoApplicationBase, public ISingleton<MelkoApplication> {
public:
    // Qt gets no command-line arguments: the process's own parser reads them.
    explicit MelkoApplication(const std::string& name);
    ~MelkoApplication() override;

    using MelkoApplicationBase::exec;
    using MelkoApplicationBase::exit;
};

} // namespace hx
