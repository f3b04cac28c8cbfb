#pragma once
// Style sheets the settings forms share. The field border is written as width, style and
// colour so that a later colour change (tools::setBorderColorByPalette) replaces the colour the
// border is drawn with instead of adding one the shorthand would override.

namespace settings_forms {

constexpr const char* cGroupStyle = "font-family: \"Interstate-Light\";\ncolor: rgb(57,58,66);";

constexpr const char* cLineEditStyle = "QLineEdit {\nborder-width: 1px;\nborder-style: solid;\n"
                                       "border-color: rgb(199, 196, 196);\npadding-left: 5px;\npadding-right: 5px;\n"
                                       "color: rgb(57,58,66);\n}\nQLineEdit:disabled {\nbackground-color: rgb(234, 234, 234);\n}";

constexpr const char* cPushButtonStyle = "QPushButton {\nborder: 1px solid rgb(202,202,202);\nbackground-color: white;\n"
                                         "color: rgb(57,58,66);\n}\nQPushButton:hover {\nbackground-color: rgb(234,234,234);\n}";

} // namespace settings_forms
