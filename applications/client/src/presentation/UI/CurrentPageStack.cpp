#include "presentation/UI/CurrentPageStack.h"

#include <QWidgetItem>

#include <algorithm>

namespace {

// The margins around the pages, as a plain stack adds them.
QSize marginsOf(const QWidget& stack)
{
    const QMargins margins = stack.contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

} // namespace

CurrentPageStack::CurrentPageStack(QWidget* parent) : QStackedWidget(parent)
{
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

// A page whose size policy ignores a direction adds nothing to it, as in a plain stack.
QSize CurrentPageStack::sizeHint() const
{
    const QWidget* page = currentWidget();
    if (!page)
        return marginsOf(*this);
    QSize hint = page->sizeHint();
    if (page->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
        hint.setWidth(0);
    if (page->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
        hint.setHeight(0);
    return hint.expandedTo(QSize(0, 0)) + marginsOf(*this);
}

// The smallest size the page's own constraints allow, as a layout item reckons it.
QSize CurrentPageStack::minimumSizeHint() const
{
    QWidget* page = currentWidget();
    if (!page)
        return marginsOf(*this);
    return QWidgetItem(page).minimumSize() + marginsOf(*this);
}

bool CurrentPageStack::hasHeightForWidth() const
{
    const QWidget* page = currentWidget();
    return page && page->hasHeightForWidth();
}

// Never below the page's smallest height, as a plain stack keeps to its pages' smallest sizes.
int CurrentPageStack::heightForWidth(int width) const
{
    QWidget* page = currentWidget();
    if (!page || !page->hasHeightForWidth())
        return -1;
    const QSize margins = marginsOf(*this);
    return std::max(page->heightForWidth(width - margins.width()) + margins.height(), minimumSizeHint().height());
}
