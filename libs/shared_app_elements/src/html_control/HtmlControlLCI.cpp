#include "html_control/HtmlControlLCI.h"

namespace app_elements::window {

namespace {

HtmlControlLCI::Factory& htmlViewFactory()
{
    static HtmlControlLCI::Factory factory;
    return factory;
}

} // namespace

HtmlControlLCI* HtmlControlLCI::create()
{
    const HtmlControlLCI::Factory& factory = htmlViewFactory();
    return factory ? factory() : nullptr;
}

void HtmlControlLCI::setFactory(const Factory& factory)
{
    htmlViewFactory() = factory;
}

} // namespace app_elements::window
