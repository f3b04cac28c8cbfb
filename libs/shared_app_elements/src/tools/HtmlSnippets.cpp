#include "tools/HtmlSnippets.h"

#include <QLabel>

#include <cstdio>

namespace tools {

namespace {

std::string htmlSnippetsUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString htmlSnippetsFromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

} // namespace

std::string html(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            result += "<br/>";
        else
            result += c;
    }
    return result;
}

std::string color(unsigned int rgb, const std::string& text)
{
    char hex[7];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", (rgb >> 16) & 0xffu, (rgb >> 8) & 0xffu, rgb & 0xffu);
    return "<font color=#" + std::string(hex) + ">" + text + "</font>";
}

QString color(unsigned int rgb, const QString& text)
{
    return htmlSnippetsFromUtf8(color(rgb, htmlSnippetsUtf8(text)));
}

std::string bold(const std::string& text)
{
    return "<b>" + text + "</b>";
}

std::string italic(const std::string& text)
{
    return "<i>" + text + "</i>";
}

std::string alignLeftAndRight(const std::string& left, const std::string& right)
{
    return R"(<table width="100%" border=0><tr><td align="left">)" + left + R"(</td><td align="right" >)" + right +
           "</td></tr></table>";
}

QString alignLeftAndRight(const QString& left, const QString& right)
{
    return htmlSnippetsFromUtf8(alignLeftAndRight(htmlSnippetsUtf8(left), htmlSnippetsUtf8(right)));
}

QString link(const QString& target, const QString& text, const QString& colour)
{
    return R"(<a href=")" + target + R"(" style="color:)" + colour + R"(">)" + text + "</a>";
}

void replaceMacros(QString* text, const char* placeholder, const char* value)
{
    if (text && placeholder && *placeholder)
        text->replace(QString::fromUtf8(placeholder), QString::fromUtf8(value ? value : ""), Qt::CaseSensitive);
}

void replaceMacros(QLabel* label, const char* placeholder, const char* value)
{
    if (!label)
        return;
    QString text = label->text();
    replaceMacros(&text, placeholder, value);
    label->setText(text);
}

} // namespace tools
