#pragma once
// The computer factory of the domain model: every request gets a fresh allocation of its own,
// so that requests of the supporter, the computer resources and the local computer may overlap
// without sharing state. Main thread.

#include "service/private/ComputerFactory.h"

namespace application::service {

class ComputerFactoryImpl : public ComputerFactory {
public:
    void createOrFindComputer(const Found& found, const Failure& failure) override;
};

} // namespace application::service
