#pragma once
// The two files every recording leaves side by side: the movie (base name + ".swf") and the web
// page that embeds it (base name + ".html"). A base name is a path without extension.

#include <string>

namespace service::recording {

std::string asSwfPath(const std::string& baseName);
std::string asHtmlWrapperPath(const std::string& baseName);

// The name itself, or name_1, name_2, ... : the first whose movie path is neither a file nor a
// folder. Only the movie is looked at; an existing page of that name is overwritten.
std::string createUniqueMovieName(const std::string& name);

// The page that embeds the movie for the player plug-in. It refers to the movie by file name
// only, so both files play from any folder as long as they stay together. The title and the
// movie name are escaped for HTML and for the script strings; the movie may script only pages
// of its own domain. A page that cannot be written is logged; the recording goes on without it.
void createHtmlWrapper(const std::string& baseName);

// The page's text for that base name.
std::string htmlWrapperText(const std::string& baseName);

} // namespace service::recording
