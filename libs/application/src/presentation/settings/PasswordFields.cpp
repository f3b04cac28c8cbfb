#include "presentation/settings/PasswordFields.h"

#include "security/SecurityService.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>

namespace tools {

namespace {

const char* const cSelectorName = "placeholderSelector";

} // namespace

std::string getTrimmedText(const QLineEdit* edit)
{
    return edit->text().trimmed().toUtf8().toStdString();
}

bool textEquals(const QLineEdit* a, const QLineEdit* b)
{
    return getTrimmedText(a) == getTrimmedText(b);
}

bool pswdChanged(const QLineEdit* edit, const std::pair<std::string, std::string>& stored)
{
    const std::string text = getTrimmedText(edit);
    if (text == cPasswordPlaceholder)
        return false;
    return !::service::SecurityService::verifyPswd(stored, text);
}

void PlaceholderSelector::attachTo(QLineEdit* field)
{
    if (!field->findChild<QObject*>(cSelectorName, Qt::FindDirectChildrenOnly))
        new PlaceholderSelector(field);
}

PlaceholderSelector::PlaceholderSelector(QLineEdit* field) : QObject(field), mField(field)
{
    setObjectName(cSelectorName);
    field->installEventFilter(this);
    // A click, a cursor key or a drag with the mouse moves the cursor or the selection.
    connect(field, &QLineEdit::selectionChanged, this, &PlaceholderSelector::selectWholePlaceholder);
    connect(field, &QLineEdit::cursorPositionChanged, this, &PlaceholderSelector::selectWholePlaceholder);
}

bool PlaceholderSelector::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        selectWholePlaceholder();
    else if (event->type() == QEvent::Drop && holdsPlaceholder() &&
             static_cast<QDropEvent*>(event)->mimeData()->hasText())
        mField->clear();
    return QObject::eventFilter(watched, event);
}

bool PlaceholderSelector::holdsPlaceholder() const
{
    return mField->text() == cPasswordPlaceholder;
}

// A click into a window that is not active makes the field the window's focus widget at once,
// its focus-in comes with the window's activation; the keys go to the focus widget meanwhile.
bool PlaceholderSelector::takesKeys() const
{
    return mField->hasFocus() || mField->window()->focusWidget() == mField;
}

void PlaceholderSelector::selectWholePlaceholder()
{
    if (takesKeys() && holdsPlaceholder() && mField->selectionLength() != mField->text().size())
        mField->selectAll();
}

} // namespace tools
