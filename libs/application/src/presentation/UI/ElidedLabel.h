#pragma once
// A label for names and long lines in forms of fixed width: it paints its text shortened with
// an ellipsis to its width and keeps the whole text as tool tip. The shortened text is computed
// when the text is set through setText here, on every resize and on every change of font or
// style, so a paint only draws it.
// A text that fits the room a QLabel draws it in (its contents less its margin; an indent is not
// counted) is painted by the QLabel, selection included; a longer one is painted shortened over
// the whole width. Main thread only.

#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    // The text as a QLabel takes it: no tool tip, and shortened first at the next resize.
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr,
                Qt::WindowFlags flags = Qt::WindowFlags());

    // Hides QLabel::setText, which is not virtual: only a text set here is shortened and becomes
    // the tool tip.
    void setText(const QString& text);
    // Shortens the text to the width, each "&" measured as drawn.
    void cacheElidedText(int width);

Q_SIGNALS:
    // After each paint whose shortened text is not the whole text.
    void repaintAndElided();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool textFitsItsRoom() const;

    Qt::TextElideMode mElideMode = Qt::ElideRight;
    QString mElidedText;
};
