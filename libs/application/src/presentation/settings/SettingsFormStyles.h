#pragma once
// Style sheets and widget makers the settings forms share. The field border is written as
// width, style and colour so that a later colour change (tools::setBorderColorByPalette)
// replaces the colour the border is drawn with instead of adding one the shorthand would
// override.

#include "tools/StyleSheets.h"

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QLineEdit>

namespace settings_forms {

constexpr const char* cGroupStyle = "font-family: \"Interstate-Light\";\ncolor: rgb(57,58,66);";

constexpr const char* cLineEditStyle = "QLineEdit {\nborder-width: 1px;\nborder-style: solid;\n"
                                       "border-color: rgb(199, 196, 196);\npadding-left: 5px;\npadding-right: 5px;\n"
                                       "color: rgb(57,58,66);\n}\nQLineEdit:disabled {\nbackground-color: rgb(234, 234, 234);\n}";

constexpr const char* cPushButtonStyle = "QPushButton {\nborder: 1px solid rgb(202,202,202);\nbackground-color: white;\n"
                                         "color: rgb(57,58,66);\n}\nQPushButton:hover {\nbackground-color: rgb(234,234,234);\n}";

// A group box of the forms' light font and dark text.
inline QGroupBox* group(QWidget* page, const char* name)
{
    auto* box = new QGroupBox(page);
    box->setObjectName(name);
    box->setStyleSheet(cGroupStyle);
    return box;
}

inline QCheckBox* checkBox(QWidget* parent, const char* name)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(name);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

// A 26-pixel-high field with the forms' border, padding and disabled background.
inline QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setFixedHeight(26);
    edit->setStyleSheet(cLineEditStyle);
    return edit;
}

// A field whose text was refused when the dialog took it over gets a red border, else its usual one.
inline void markRefused(QLineEdit* field, bool refused)
{
    tools::setBorderColorByPalette(field, refused ? QColor("#c92f06") : QColor(199, 196, 196));
}

} // namespace settings_forms
