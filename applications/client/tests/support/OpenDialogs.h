#pragma once
// The shared dialogs that are open now, for tests that answer them as the user would.
#include "presentation/UI/QUVbasicDialog.h"

#include <QApplication>

#include <set>

namespace test_support {

inline std::set<QUVbasicDialog*> openDialogs()
{
    std::set<QUVbasicDialog*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<QUVbasicDialog*>(widget); dialog && dialog->isVisible())
            found.insert(dialog);
    return found;
}

} // namespace test_support
