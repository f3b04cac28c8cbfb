#pragma once
// A page stack that takes its size from the page it shows. A plain stack asks every page for
// its size, so before the first window appears the texts of pages nobody sees yet are laid out
// and their typefaces looked up; here a page is measured only once it is the current one, and
// the stack tells its layout to measure again whenever another page comes to the front.
#include <QStackedWidget>

class CurrentPageStack : public QStackedWidget {
public:
    explicit CurrentPageStack(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};
