#include "presentation/UI/LinkFocus.h"

#include <QLabel>

namespace presentation {

void takeFocusOnlyForLinks(QLabel* label)
{
    const bool hasLink = label->text().contains("<a ", Qt::CaseInsensitive);
    label->setFocusPolicy(hasLink ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace presentation
