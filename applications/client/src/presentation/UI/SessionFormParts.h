#pragma once
// What the in-session form and the end-screen form share: the tab buttons over the chat and
// history pages in their four styles, the edges of the tab rows, the white pages and the
// caption style of the supporter header.
#include <QFont>
#include <QString>

class Label_w_Gravatar;
class QAbstractButton;
class QFrame;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace session_form {

// The current page's tab in orange, the other one clickable.
extern const char* const cTabCurrentChat;
extern const char* const cTabOtherOnChat;
extern const char* const cTabOtherOnHistory;
extern const char* const cTabCurrentHistory;
// A tab row's edges: a line at the bottom, or a lead-in with a line at the right as well.
extern const char* const cBottomBorder;
extern const char* const cLeadInBorder;
extern const char* const cCaptionStyle;

QFont fontOf(const QWidget* widget, const char* family);
void fixSize(QWidget* widget, int width, int height);
QLabel* tabEdge(QWidget* page, const char* name, const char* style);
// A tail edge taking the rest of the row's width.
QLabel* tabTail(QWidget* page, const char* name);
// A tab button; the current one keeps the arrow cursor.
template <class Button> Button* tab(QWidget* page, const char* name, const char* style, bool current);
QVBoxLayout* pageLayout(QWidget* page, const char* name);
// A white page added to the stack.
QWidget* page(QStackedWidget* stack, const char* name);

// The supporter band at the top: a white frame of height 72 with a line below, its row and
// the 60 x 60 picture at its left.
struct SupporterBand {
    QFrame* frame = nullptr;
    QHBoxLayout* row = nullptr;
    Label_w_Gravatar* picture = nullptr;
};
SupporterBand supporterBand(QWidget* view);
// The tab row atop a page: a 20-pixel lead-in, the two tab buttons made by the caller and a
// tail taking the rest of the width, all with a line at the bottom.
struct TabRow {
    QHBoxLayout* row = nullptr;
    QLabel* lead = nullptr;
    QLabel* tail = nullptr;
};
TabRow tabRow(QWidget* page, QVBoxLayout* pageLayout, const char* rowName, const char* leadName,
              const char* leadStyle, QAbstractButton* first, QAbstractButton* second, const char* tailName);
// A form's last steps: only the other page's tab is connected, the chat page first; Ctrl+Tab and
// its kin turn to the other page through the same slots.
void connectTabs(QWidget* view, QAbstractButton* toChat, QAbstractButton* toHistory, QStackedWidget* pages);
// "Chat" and "Verlauf" on both rows, in the form's translation context.
void translateTabs(const char* context, QAbstractButton* chat, QAbstractButton* chat2, QAbstractButton* history,
                   QAbstractButton* history2);

} // namespace session_form
