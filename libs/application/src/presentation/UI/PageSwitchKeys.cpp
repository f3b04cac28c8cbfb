#include "presentation/UI/PageSwitchKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace presentation {

void addPageSwitchKeys(QWidget* owner, const std::function<void(int step)>& turn)
{
    const struct {
        int keys;
        int step;
    } bindings[] = {
        {Qt::CTRL | Qt::Key_Tab, 1},
        {Qt::CTRL | Qt::Key_PageDown, 1},
        // Shift+Tab comes as Backtab, which the shortcut map also tries in this Tab form.
        {Qt::CTRL | Qt::SHIFT | Qt::Key_Tab, -1},
        {Qt::CTRL | Qt::Key_PageUp, -1},
    };
    for (const auto& binding : bindings) {
        auto* shortcut = new QShortcut(QKeySequence(binding.keys), owner);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const int step = binding.step;
        QObject::connect(shortcut, &QShortcut::activated, owner, [turn, step] { turn(step); });
    }
}

} // namespace presentation
