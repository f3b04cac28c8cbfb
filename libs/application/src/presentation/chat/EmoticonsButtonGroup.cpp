/*
 * A popup grid of picture buttons puts the chosen emoticon into a text edit. emoChooser is the way
 * in: it builds the picker, hands it the edits to fill, places it at the mouse cursor and shows
 * it. createEmos adds one button per entry of EmoticonsProvider, in the provider's order, and
 * emoPressed relies on that order to get from a button back to its entry. A press ends the
 * picker's life, so each choice needs a new one.
 */
#include "presentation/chat/EmoticonsButtonGroup.h"

#include "presentation/chat/EmoticonsProvider.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

EmoticonPushButton::EmoticonPushButton(QWidget* parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &EmoticonPushButton::clicks);
}

// clicked does not carry its sender, so the button passes itself on and one slot can serve the
// whole grid.
void EmoticonPushButton::clicks()
{
    Q_EMIT clicker(this);
}

EmoticonsButtonGroup::EmoticonsButtonGroup(QWidget* parent, int wishedPixmapSize)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), mWishedPixmapSize(wishedPixmapSize)
{
    // The box comes first: createEmos puts its buttons into the group box and grid made here.
    setupBox();
    createEmos();
}

void EmoticonsButtonGroup::setupBox()
{
    setObjectName("EmoticonsButtonGroup");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);

    mHorizontalLayout = new QHBoxLayout(this);
    mHorizontalLayout->setObjectName("horizontalLayout");
    mHorizontalLayout->setSpacing(0);
    mHorizontalLayout->setContentsMargins(0, 0, 0, 0);
    mGroupBox = new QGroupBox(this);
    mGroupBox->setObjectName("groupBox");
    mGroupBox->setFlat(true);
    mGroupBox->setAlignment(Qt::AlignCenter);
    mGridLayout = new QGridLayout(mGroupBox);
    mGridLayout->setObjectName("gridLayout");
    mGridLayout->setHorizontalSpacing(5);
    mGridLayout->setVerticalSpacing(5);
    mGridLayout->setContentsMargins(0, 0, 0, 0);
    mHorizontalLayout->addWidget(mGroupBox);

    QPalette white = palette();
    white.setBrush(QPalette::All, QPalette::Window, QBrush(QColor("white"), Qt::SolidPattern));
    setPalette(white);
}

// A "_90" variant of a picture is preferred where it exists.
QPixmap EmoticonsButtonGroup::buttonPicture(const QString& imagePath) const
{
    // replace changes a string in place, so it works on a copy and imagePath stays intact for the
    // fallback: "a.png" is tried as "a_90.png", then as itself.
    QPixmap picture(QString(imagePath).replace(".png", "_90.png"));
    if (picture.isNull())
        picture = QPixmap(imagePath);
    if (picture.isNull())
        return picture;
    return picture.scaled(mWishedPixmapSize, mWishedPixmapSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void EmoticonsButtonGroup::createEmos()
{
    int row = 0, column = 0;
    QString imagePath, code, text;
    // The provider fills in the cell, path and texts for the index; its false ends the loop.
    for (int index = 0; EmoticonsProvider::getEmoInfo(index, row, column, imagePath, code, text); ++index) {
        auto* button = new EmoticonPushButton(mGroupBox);
        button->setObjectName(QString("pushButton_%1_%2").arg(row).arg(column));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setMinimumSize(mWishedPixmapSize, mWishedPixmapSize);
        button->setMaximumSize(mWishedPixmapSize, mWishedPixmapSize);
        const QPixmap picture = buttonPicture(imagePath);
        if (!picture.isNull()) {
            button->setIcon(QIcon(picture));
            button->setIconSize(QSize(mWishedPixmapSize, mWishedPixmapSize));
        }
        button->setFlat(true);
        mGridLayout->addWidget(button, row, column, 1, 1);
        // Row 0, column 2 gives the context "EmoticonPushButton#0#2Tooltip". Without a
        // translation, translate returns the tool tip text itself.
        const QByteArray context = QString("EmoticonPushButton#%1#%2Tooltip").arg(row).arg(column).toUtf8();
        const QByteArray tooltip = QString("%1  :  %2").arg(code, text).toUtf8();
        button->setToolTip(QCoreApplication::translate(context.constData(), tooltip.constData()));
        // The button shows only its picture: a screen reader names it by its tool tip's words.
        button->setAccessibleName(button->toolTip());
        connect(button, &EmoticonPushButton::clicker, this, &EmoticonsButtonGroup::emoPressed);
        // The position in this list equals the provider's index, so no entry may be skipped or
        // reordered.
        mButtons.append(button);
    }
}

// On an area 1920 wide starting at 0, a popup 200 wide at x = 1900 would end at 2099; its right
// edge moves to 1919, so it starts at 1720.
QPoint EmoticonsButtonGroup::placeWithin(const QPoint& cursor, const QSize& size, const QRect& available)
{
    QRect placed(cursor, size);
    if (available.contains(placed))
        return placed.topLeft();
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    return placed.topLeft();
}

// The returned picker deletes itself after a press, so the pointer must not be used beyond that.
EmoticonsButtonGroup* EmoticonsButtonGroup::emoChooser(QWidget* parent, int wishedPixmapSize, QTextEdit* richEdit,
                                                       QPlainTextEdit* plainEdit)
{
    const QPoint cursor = QCursor::pos();
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    auto* picker = new EmoticonsButtonGroup(parent, wishedPixmapSize);
    picker->setRelatedTextEdit(richEdit);
    picker->setRelatedPlainTextEdit(plainEdit);
    // Without a screen the area is the popup's own rectangle, which leaves it at the cursor.
    const QRect available = screen ? screen->availableGeometry() : QRect(cursor, picker->sizeHint());
    picker->move(placeWithin(cursor, picker->sizeHint(), available));
    picker->show();
    return picker;
}

void EmoticonsButtonGroup::emoPressed(EmoticonPushButton* button)
{
    // A visible popup takes the keyboard input, so it goes before the edit gets the focus.
    hide();
    const int index = mButtons.indexOf(button);
    // The rich edit receives the picture's HTML, the plain one the shortcut as text.
    if (mRelatedTextEdit)
        mRelatedTextEdit->insertHtml(EmoticonsProvider::imageName(index));
    if (mRelatedPlainTextEdit) {
        mRelatedPlainTextEdit->setFocus(Qt::OtherFocusReason);
        // Typed as an input method types a text without a key, so that the edit takes it as
        // typing: the chat input's placeholder gives way to it also in a window not active.
        QInputMethodEvent typed;
        typed.setCommitString(EmoticonsProvider::shortcutName(index));
        QCoreApplication::sendEvent(mRelatedPlainTextEdit, &typed);
        mRelatedPlainTextEdit->setFocus(Qt::OtherFocusReason);
    }
    // The pressed button, a descendant of this widget, is still emitting its signal, so deletion
    // waits for the event loop.
    deleteLater();
}
