#pragma once
// The emoticon picker of the chat input: a frameless popup with the fifteen emoticons in three
// rows of five. Choosing one types its code into the related plain-text edit (or its picture
// into the related rich-text edit) and deletes the picker; a picker closed by a click outside
// is only hidden and goes with its parent. Main thread only.

#include <QList>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QWidget>

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPlainTextEdit;
class QTextEdit;

class EmoticonPushButton : public QPushButton {
    Q_OBJECT
public:
    explicit EmoticonPushButton(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicker(EmoticonPushButton* button);

public Q_SLOTS:
    void clicks();
};

class EmoticonsButtonGroup : public QWidget {
    Q_OBJECT
public:
    EmoticonsButtonGroup(QWidget* parent, int wishedPixmapSize);

    // Makes, places near the mouse cursor and shows a picker; either edit may be none.
    static EmoticonsButtonGroup* emoChooser(QWidget* parent, int wishedPixmapSize, QTextEdit* richEdit,
                                            QPlainTextEdit* plainEdit);
    // Where a popup of the size opened at the cursor goes so that its right and bottom edges stay
    // within the available area; overflow at the left or the top is left as it is.
    static QPoint placeWithin(const QPoint& cursor, const QSize& size, const QRect& available);

    // Read only while the buttons are made, so a later change shows nothing.
    void setWishedPixmapSize(int size) { mWishedPixmapSize = size; }
    void setRelatedTextEdit(QTextEdit* edit) { mRelatedTextEdit = edit; }
    void setRelatedPlainTextEdit(QPlainTextEdit* edit) { mRelatedPlainTextEdit = edit; }
    const QList<EmoticonPushButton*>& buttons() const { return mButtons; }

public Q_SLOTS:
    void emoPressed(EmoticonPushButton* button);

private:
    void setupBox();
    void createEmos();
    QPixmap buttonPicture(const QString& imagePath) const;

    QHBoxLayout* mHorizontalLayout = nullptr;
    QGroupBox* mGroupBox = nullptr;
    QGridLayout* mGridLayout = nullptr;
    QList<EmoticonPushButton*> mButtons;
    int mWishedPixmapSize;
    QTextEdit* mRelatedTextEdit = nullptr;
    QPlainTextEdit* mRelatedPlainTextEdit = nullptr;
};
