#pragma once
// Texts from the domain model into widgets: UTF-8 that ends at its first NUL, as the model's
// records may carry one. For QLabel, ElidedLabel and QLineEdit.
#include <QString>

#include <cstring>
#include <string>

namespace tools {

inline QString textUpToNul(const std::string& text)
{
    return QString::fromUtf8(text.c_str(), static_cast<int>(std::strlen(text.c_str())));
}

template <class W> void setText(W widget, const std::string& text)
{
    widget->setText(textUpToNul(text));
}

// A null text gives the empty text.
template <class W> void setText(W widget, const char* text)
{
    widget->setText(text ? QString::fromUtf8(text) : QString());
}

template <class W> void clearText(W widget)
{
    widget->setText(QString());
}

} // namespace tools
