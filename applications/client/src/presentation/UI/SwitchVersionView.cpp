#include "presentation/UI/SwitchVersionView.h"

#include "tools/Fonts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

// Resources are registered at global scope.
static void registerSwitchVersionPictures()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(client_start_view);
        return true;
    }();
    (void)registered;
}

namespace {

QLabel* switchVersionText(QWidget* parent, const char* name, const char* family, bool bold, const char* margin = "")
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setFamily(family);
    font.setBold(bold);
    label->setFont(font);
    // The main window's sheet names its light face for every page and beats the font set above.
    label->setStyleSheet(QString("font-family: %1;\ncolor: rgb(57,58,66);%2").arg(family, margin));
    label->setWordWrap(true);
    return label;
}

QLabel* switchVersionPicture(QWidget* parent, const char* name, const char* path, const QSize& size)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(QPixmap(path).scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    label->setFixedSize(size);
    return label;
}

template <class Layout> Layout* switchVersionLayout(QWidget* parent, const char* name, int spacing, const QMargins& margins)
{
    auto* layout = new Layout(parent);
    layout->setObjectName(name);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

} // namespace

void Ui_SwitchVersionView::setupUi(QWidget* view)
{
    registerSwitchVersionPictures();
    view->setObjectName("SwitchVersionView");
    view->resize(340, 434);
    view->setMinimumSize(340, 0);
    view->setMaximumSize(340, 16777215);
    QFont viewFont = view->font();
    viewFont.setFamily("Interstate");
    view->setFont(viewFont);
    verticalLayout_2 = switchVersionLayout<QVBoxLayout>(view, "verticalLayout_2", 0, QMargins());

    frame = new QFrame(view);
    frame->setObjectName("frame");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Plain);
    frame->setStyleSheet("#frame {\nbackground-color: rgb(247,247,247);\nborder: none;\n"
                         "border-bottom: 1px solid rgb(220,219,219);\n}");
    verticalLayout = switchVersionLayout<QVBoxLayout>(frame, "verticalLayout", 0, QMargins());
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    label_5 = switchVersionText(frame, "label_5", "Interstate-Bold", true, "\nmargin: 20px 20px 10px 20px;");
    verticalLayout->addWidget(label_5);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_2->addWidget(frame);

    frame_2 = new QFrame(view);
    frame_2->setObjectName("frame_2");
    frame_2->setFrameShape(QFrame::NoFrame);
    verticalLayout_3 = switchVersionLayout<QVBoxLayout>(frame_2, "verticalLayout_3", 0, QMargins());
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName("horizontalLayout");
    horizontalLayout->setSpacing(5);
    horizontalLayout->setContentsMargins(20, 20, 20, 5);
    label_3 = switchVersionPicture(frame_2, "label_3", ":/client/check_green.png", QSize(20, 14));
    label_2 = switchVersionText(frame_2, "label_2", "Interstate-Bold", true);
    horizontalLayout->addWidget(label_3, 0, Qt::AlignBottom);
    horizontalLayout->addWidget(label_2, 0, Qt::AlignBottom);
    verticalLayout_3->addLayout(horizontalLayout);

    frame_3 = new QFrame(frame_2);
    frame_3->setObjectName("frame_3");
    frame_3->setStyleSheet("#frame_3 { border: none; }");
    horizontalLayout_2 = switchVersionLayout<QHBoxLayout>(frame_3, "horizontalLayout_2", 5, QMargins(44, 0, 20, 10));
    label_4 = switchVersionPicture(frame_3, "label_4", ":/client/info_hover.png", QSize(17, 17));
    label_6 = switchVersionText(frame_3, "label_6", "Interstate-Light", false);
    horizontalLayout_2->addWidget(label_4);
    horizontalLayout_2->addWidget(label_6);
    verticalLayout_3->addWidget(frame_3);
    verticalLayout_3->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    verticalLayout_2->addWidget(frame_2);

    retranslateUi(view);
}

void Ui_SwitchVersionView::retranslateUi(QWidget* view)
{
    view->setWindowTitle(QString());
    label_5->setText(
        QCoreApplication::translate("SwitchVersionView", "Die korrekte Version des quvenal Varnisks wird vorbereitet ..."));
    label_2->setText(QCoreApplication::translate("SwitchVersionView", "Bitte haben Sie ein wenig Geduld."));
    label_6->setText(QCoreApplication::translate("SwitchVersionView", "Das Varnisk bitte nicht schließen."));
}

SwitchVersionView::SwitchVersionView(application::service::DO_Repository& repository, application::EventBus& bus)
    : DM_AccessTools(&repository), EventBusEndpoint(&bus, 20), mUi(new Ui_SwitchVersionView)
{
    mUi->setupUi(this);
    setupFontSizes();
}

SwitchVersionView::~SwitchVersionView() = default;

void SwitchVersionView::setupFontSizes()
{
    for (QLabel* label : {mUi->label_5, mUi->label_2, mUi->label_6})
        tools::setPixelSizeTo(label, 14);
}

bool SwitchVersionView::hide()
{
    const bool wasVisible = isVisible();
    QWidget::hide();
    return wasVisible;
}

void SwitchVersionView::destroy()
{
    disconnect_all();
}

// A closed page would leave the main window empty until the switch ends by itself, and closing
// the window again would change nothing.
void SwitchVersionView::closeEvent(QCloseEvent* event)
{
    event->ignore();
}
