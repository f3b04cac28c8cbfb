#pragma once
// Web addresses of the pictures the views show while no picture of the supporter or the company
// account is known.

#include <QString>
#include <QUrl>

namespace tools {

// supporter_logo.png for an empty size, else supporter_logo_<size>x<size>.png (sizes such as 70, 92)
QUrl createLinkForDefaultSupporterImage(const QString& size);
QUrl createLinkForDefaultFixedSupporterImage();
QUrl createLinkForDefaultCompanyImage();

} // namespace tools
