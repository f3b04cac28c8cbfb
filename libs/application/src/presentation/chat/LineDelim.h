#pragma once
// The draggable line between the chat output and the chat input: a drag reports how far the
// mouse moved up since the press, the release asks to record the new heights. Its background
// comes from a style sheet. Main thread only.

#include <QWidget>

class LineDelim : public QWidget {
    Q_OBJECT
public:
    explicit LineDelim(QWidget* parent = nullptr);

Q_SIGNALS:
    void emitOffset(int offset);
    void initSig();

public Q_SLOTS:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int mOffset = 0; // positive when the mouse moved up
    int mPressY = 0; // global vertical mouse position at the press
};
