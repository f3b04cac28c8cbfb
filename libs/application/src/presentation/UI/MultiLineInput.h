#pragma once
// The chat's text input: a plain-text editor that shows a placeholder while it is empty and has
// no focus. The placeholder is real document text, in italics and dimmed, put in at a paint and
// cleared when the input takes the focus or before anything is typed, pasted or dropped into it;
// while it shows, toPlainText() returns it, so a sender asks isPlaceHolderTextCurrentlyShown()
// first. Main thread only.

#include <QPlainTextEdit>
#include <QString>

class MultiLineInput : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MultiLineInput(QWidget* parent = nullptr);
    explicit MultiLineInput(const QString& text, QWidget* parent = nullptr);

    // Takes effect at the next paint; a placeholder already shown stays until the focus or the
    // user's text comes. It also names the input for a screen reader, to which it is gone while
    // the input has the focus.
    void setPlaceHolderText(const QString& text)
    {
        mPlaceHolderText = text;
        setAccessibleName(text);
    }
    bool isPlaceHolderTextCurrentlyShown() const { return mPlaceHolderShown; }
    // Takes a shown placeholder out of the document, for a caller that is about to add the
    // user's text to it through a cursor of its own.
    void hidePlaceHolderText() { drawPlaceHolderText(false); }
    QSize sizeHint() const override;
    // The size is the layout's; the chat view calls this when it takes the input over.
    void resetSize() {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // A drop gives no focus: it would land inside the placeholder and be taken for it.
    void dropEvent(QDropEvent* event) override;
    // Keys, an input method's text and a paste reach the input before its focus-in when the
    // click that gave the focus came to a window not yet active (one frozen or in the
    // background, whose events then come as a batch): they too would land inside the
    // placeholder.
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // Puts the placeholder into the document (italic, dimmed) or takes it out (upright, the
    // palette's own text colour); nothing when it already is as asked, unless the program
    // emptied the document under a shown placeholder.
    void drawPlaceHolderText(bool show);

private:
    QString mPlaceHolderText;
    bool mPlaceHolderShown = false;
};
