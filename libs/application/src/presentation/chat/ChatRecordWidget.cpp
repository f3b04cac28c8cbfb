#include "presentation/chat/ChatRecordWidget.h"

#include "presentation/chat/StyledBackground.h"

#include "presentation/chat/ChatServerTime.h"
#include "tools/PeerTexts.h"
#include "tools/StyleSheets.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDate>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString entryColorName(unsigned rgb) { return QColor(QRgb(rgb)).name(); }

} // namespace

ChatRecordWidget::ChatRecordWidget(application::service::DO_Repository* repository, const QString& authorName,
                                   const QString& messageHtml, application::dm::DateTime& time,
                                   const unsigned& nameColor, const unsigned& textColor,
                                   const unsigned& backgroundColor, bool isNewMessage, const QPixmap* picture,
                                   QWidget* parent)
    : QWidget(parent), application::DM_AccessTools(repository)
{
    setObjectName("ChatRecordWidget");
    setStyleSheet("#ChatRecordWidget { background-color: " + entryColorName(backgroundColor) + ";}" +
                  QString::fromStdString(tools::getContextMenuStyle()));
    setupFont();
    setupNameLabel(authorName, nameColor);
    const QString when = dateText(time, chat_display::currentServerTime(*this));
    setupDateLabel(when);
    setupTextBrowser(messageHtml, textColor);
    // Tab lands on the messages: a screen reader names them by who wrote them and when.
    mTextBrowser->setAccessibleName(authorName + ", " + when);
    mNewMessageLabel = new QLabel(this);
    mNewMessageLabel->setFixedSize(20, 20);
    // Transparent also while it shows no marker: a page's own background rule (the summary's
    // white) would otherwise paint it as a square on the entry's colour.
    mNewMessageLabel->setStyleSheet("QLabel { background-color: transparent;}");
    setupNewMessagePixmap(isNewMessage);

    auto* outer = new QHBoxLayout;
    outer->setContentsMargins(10, 10, 10, 10);
    outer->addSpacing(2);
    auto* markerColumn = new QVBoxLayout;
    markerColumn->setContentsMargins(0, 0, 0, 0);
    markerColumn->addWidget(mNewMessageLabel);
    outer->addLayout(markerColumn);
    if (picture) {
        mPixmapLabel = new QLabel(this);
        mPixmapLabel->setPixmap(*picture);
        mPixmapLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        outer->addWidget(mPixmapLabel);
        outer->addSpacing(2);
    }
    setupLayouts();
    outer->addLayout(mContentLayout);
    setLayout(outer);
    setMinimumWidth(240);

    // Connected after the first message went in, so line spacing first applies on an append.
    connect(mTextBrowser->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ChatRecordWidget::resizeTextEdit);
    connect(mTextBrowser, &QTextEdit::textChanged, this, &ChatRecordWidget::textEditTextChanged);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ChatRecordWidget::setupFont()
{
    mFont = QFont("Interstate-Light");
    mFont.setPixelSize(14);
}

// Plain text: an author name from a peer never becomes markup, nor turns itself around.
void ChatRecordWidget::setupNameLabel(const QString& authorName, unsigned nameColor)
{
    mNameLabel = new QLabel(this);
    mNameLabel->setTextFormat(Qt::PlainText);
    mNameLabel->setText(tools::withDirectionControlsVisible(authorName));
    mNameLabel->setStyleSheet("QLabel { background-color: transparent; color: " + entryColorName(nameColor) + ";}");
    mNameLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont bold = mFont;
    bold.setBold(true);
    mNameLabel->setFont(bold);
}

// Today is the day on this computer's clock: far from UTC the UTC day of an evening's posting is
// the UTC day of the next morning.
QString ChatRecordWidget::dateText(const application::dm::DateTime& time, const application::dm::DateTime& serverNow)
{
    if (time.ToSimpleDateString(false) == serverNow.ToSimpleDateString(false))
        return QString::fromStdString(time.ToSimpleTimeString(false));
    const QDate date = QDate::fromString(QString::fromStdString(time.ToSimpleDateString(false)), "yyyy-MM-dd");
    return date.toString(QCoreApplication::translate("ChatRecordWidget", "dd.MM.yyyy"));
}

void ChatRecordWidget::setupDateLabel(const QString& when)
{
    mDateLabel = new QLabel(this);
    mDateLabel->setTextFormat(Qt::RichText);
    mDateLabel->setText("<b>" + when + "</b>");
    // Transparent as the name: the page's background rule would paint a box behind the time.
    mDateLabel->setStyleSheet("QLabel { background-color: transparent;}");
    mDateLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mDateLabel->setFont(mFont);
}

// The browser never follows a link: postings come from peers.
void ChatRecordWidget::setupTextBrowser(const QString& messageHtml, unsigned textColor)
{
    mTextBrowser = new QTextBrowser(this);
    mTextBrowser->setOpenLinks(false);
    mTextBrowser->setOpenExternalLinks(false);
    mTextBrowser->setAcceptRichText(true);
    mTextBrowser->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mTextBrowser->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    mTextBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTextBrowser->insertHtml(messageHtml);
    mTextBrowser->setStyleSheet("QTextBrowser { background-color: transparent; color: " + entryColorName(textColor) +
                                ";}");
    mTextBrowser->setFont(mFont);
    mTextBrowser->setLineWidth(1);
    mTextBrowser->installEventFilter(this);
}

// Only a focus that Tab brings: a click lands on a posting in sight already.
bool ChatRecordWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mTextBrowser && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            for (QWidget* up = parentWidget(); up; up = up->parentWidget())
                if (auto* list = qobject_cast<QScrollArea*>(up)) {
                    list->ensureWidgetVisible(this, 0, 0);
                    break;
                }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatRecordWidget::setupLayouts()
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(mNameLabel, 0, Qt::AlignLeft);
    header->addItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Preferred));
    header->addWidget(mDateLabel, 0, Qt::AlignRight);
    mContentLayout = new QVBoxLayout;
    mContentLayout->setContentsMargins(0, 0, 0, 0);
    mContentLayout->addLayout(header);
    mContentLayout->addWidget(mTextBrowser, 0, Qt::AlignTop);
}

void ChatRecordWidget::setupNewMessagePixmap(bool isNewMessage)
{
    if (!isNewMessage)
        return;
    mNewMessageLabel->setPixmap(QPixmap(":/shared/circle_down.png"));
    // The marker is a picture only: a screen reader hears what it stands for.
    mNewMessageLabel->setAccessibleName(QCoreApplication::translate("ChatRecordWidget", "Ungelesene Nachricht"));
}

void ChatRecordWidget::newExpired()
{
    mNewMessageLabel->setPixmap(QPixmap());
    mNewMessageLabel->setAccessibleName(QString());
}

void ChatRecordWidget::appendMessage(const QString& message, const QRgb&, bool isNewMessage)
{
    mTextBrowser->setReadOnly(true);
    QTextCursor cursor = mTextBrowser->textCursor();
    cursor.movePosition(QTextCursor::End);
    // A block of its own rather than a line break in the block before: the browser lays out
    // only the new block, where it would lay out the whole growing block again each time.
    // Margins between blocks collapse to the larger one, so both carry the gap.
    const qreal gap = gapToNextBlock();
    QTextBlockFormat ending = cursor.blockFormat();
    ending.setBottomMargin(gap);
    cursor.setBlockFormat(ending);
    QTextBlockFormat following = ending;
    following.setTopMargin(gap);
    following.setBottomMargin(0);
    cursor.insertBlock(following);
    mTextBrowser->setTextCursor(cursor);
    mTextBrowser->insertHtml(message);
    cursor.movePosition(QTextCursor::End);
    mTextBrowser->setTextCursor(cursor);
    setupNewMessagePixmap(isNewMessage);
}

// The gap that puts the next block where a line break would put its first line. A line ended by
// a break holds the break in the entry's font, and the next line follows at the line's height
// counting its leading also when that is negative; a block ends at its last line's height, in
// which a negative leading does not count.
qreal ChatRecordWidget::gapToNextBlock() const
{
    QTextDocument* document = mTextBrowser->document();
    const QTextBlock last = document->lastBlock();
    document->documentLayout()->blockBoundingRect(last); // lays the block out
    const QTextLayout* layout = last.layout();
    if (layout->lineCount() == 0)
        return 0;
    const QTextLine line = layout->lineAt(layout->lineCount() - 1);
    const QFontMetricsF font(document->defaultFont());
    const qreal brokenLineHeight = std::ceil(std::max(line.ascent(), font.ascent()) +
                                             std::max(line.descent(), font.descent()) +
                                             std::max(line.leading(), font.leading()));
    return brokenLineHeight - line.height();
}

void ChatRecordWidget::resizeTextEdit(QSizeF size)
{
    // The frame is added so that the whole document shows and the browser never scrolls.
    mTextBrowser->setFixedHeight(static_cast<int>(std::lround(size.height())) + 2 * mTextBrowser->frameWidth());
}

void ChatRecordWidget::textEditTextChanged()
{
    setLineSpacing(2);
}

// The space above the entry's text; the later messages, each a block, follow as closely as
// lines of one message do.
void ChatRecordWidget::setLineSpacing(int pixels)
{
    const QTextBlock first = mTextBrowser->document()->firstBlock();
    if (first.blockFormat().topMargin() == pixels)
        return;
    QTextCursor cursor(first);
    QTextBlockFormat format = first.blockFormat();
    format.setTopMargin(pixels);
    cursor.setBlockFormat(format);
}

void ChatRecordWidget::paintEvent(QPaintEvent*)
{
    chat_display::paintStyledBackground(this);
}
