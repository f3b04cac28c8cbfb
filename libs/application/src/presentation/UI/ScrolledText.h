#pragma once
// A dialog's word-wrapped text in a frameless area that asks for the text's full height, so
// that it looks like the bare text, and scrolls where the window is held lower than that: Qt
// opens a window at most two thirds of its screen high, and a long text from a peer would be cut
// off there. No horizontal scroll bar, a Tab stop of its own only while it scrolls (a link in
// the text keeps its own), the dialog's ground showing through. Main thread.
#include <QScrollArea>

class QLabel;

namespace presentation {

class ScrolledText : public QScrollArea {
public:
    ScrolledText(QLabel* text, QWidget* parent);

    // Takes a new text and asks the dialog for the room its lines need, also while the dialog is
    // hidden, when no layout request of the text reaches the area.
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();

    QLabel* mText;
};

} // namespace presentation
