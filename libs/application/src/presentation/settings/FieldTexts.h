#pragma once
// The settings forms keep their texts as UTF-8 strings; these move them in and out of the
// widgets. A std::string is taken up to its first zero byte. Main thread.

#include "presentation/UI/ElidedLabel.h"

#include <QLabel>
#include <QLineEdit>

#include <string>

namespace tools {

inline std::string getText(const QLineEdit* edit)
{
    return edit->text().toUtf8().toStdString();
}

inline QString fromUtf8UpToZero(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

inline void setText(QLineEdit* edit, const std::string& text) { edit->setText(fromUtf8UpToZero(text)); }
inline void setText(QLabel* label, const std::string& text) { label->setText(fromUtf8UpToZero(text)); }
inline void setText(QLabel* label, const char* text) { label->setText(QString::fromUtf8(text)); }
inline void setText(ElidedLabel* label, const std::string& text) { label->setText(fromUtf8UpToZero(text)); }

inline void clearText(QLineEdit* edit) { edit->setText(QString()); }
inline void clearText(QLabel* label) { label->setText(QString()); }
inline void clearText(ElidedLabel* label) { label->setText(QString()); }

} // namespace tools
