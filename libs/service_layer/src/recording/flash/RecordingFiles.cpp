#include "recording/flash/RecordingFiles.h"

#include "io/Path.h"
#include "io/unix/RegularFile.h"
#include "io/unix/WriteAll.h"
#include "log/FullLog.h"
#include "log/PrintableText.h"
#include "tools/Escaping.h"

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace service::recording {

namespace {

const char cFlashCabinet[] = "https://download.macromedia.com/get/flashplayer/current/swflash.cab";
const char cPluginPage[] = "https://www.macromedia.com/go/getflashplayer";
const char cDownloadPage[] = "https://www.macromedia.com/go/getflash/";
const char cFaqPage[] = "https://www.quvenal.com/faq";

std::string html(const std::string& text)
{
    std::string out;
    std::makeStringHTMLConform(out, text);
    return out;
}

// Text for a single-quoted script string: every character that could end the string, the
// script or the tag is written as a \xHH escape.
std::string scriptString(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == '\'' || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c == '/') {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

const char cDetectionScripts[] = R"(<script language="JavaScript" type="text/javascript">
<!--
var requiredMajorVersion = 10;
var requiredMinorVersion = 0;
var requiredRevision = 0;
var jsVersion = 1.0;
// -->
</script>
<script language="VBScript" type="text/vbscript">
<!--
Function VBGetSwfVer(i)
  on error resume next
  Dim swControl, swVersion
  swVersion = 0
  set swControl = CreateObject("ShockwaveFlash.ShockwaveFlash." + CStr(i))
  if (IsObject(swControl)) then
    swVersion = swControl.GetVariable("$version")
  end if
  VBGetSwfVer = swVersion
End Function
// -->
</script>
<script language="JavaScript1.1" type="text/javascript">
<!--
var isIE = (navigator.appVersion.indexOf("MSIE") != -1) ? true : false;
var isWin = (navigator.appVersion.toLowerCase().indexOf("win") != -1) ? true : false;
var isOpera = (navigator.userAgent.indexOf("Opera") != -1) ? true : false;
jsVersion = 1.1;
function JSGetSwfVer(i) {
  if (navigator.plugins != null && navigator.plugins.length > 0) {
    if (navigator.plugins["Shockwave Flash 2.0"] || navigator.plugins["Shockwave Flash"]) {
      var swVer2 = navigator.plugins["Shockwave Flash 2.0"] ? " 2.0" : "";
      var flashDescription = navigator.plugins["Shockwave Flash" + swVer2].description;
      var descArray = flashDescription.split(" ");
      var tempArrayMajor = descArray[2].split(".");
      var versionMajor = tempArrayMajor[0];
      var versionMinor = tempArrayMajor[1];
      var tempArrayMinor = (descArray[3] != "") ? descArray[3].split("r") : descArray[4].split("r");
      var versionRevision = tempArrayMinor[1] > 0 ? tempArrayMinor[1] : 0;
      flashVer = versionMajor + "." + versionMinor + "." + versionRevision;
    } else {
      flashVer = -1;
    }
  } else if (navigator.userAgent.toLowerCase().indexOf("webtv/2.6") != -1) flashVer = 4;
  else if (navigator.userAgent.toLowerCase().indexOf("webtv/2.5") != -1) flashVer = 3;
  else if (navigator.userAgent.toLowerCase().indexOf("webtv") != -1) flashVer = 2;
  else flashVer = -1;
  return flashVer;
}
function DetectFlashVer(reqMajorVer, reqMinorVer, reqRevision) {
  var reqVer = parseFloat(reqMajorVer + "." + reqRevision);
  for (var i = 25; i > 0; i--) {
    var versionStr = (isIE && isWin && !isOpera) ? VBGetSwfVer(i) : JSGetSwfVer(i);
    if (versionStr == -1) {
      return false;
    } else if (versionStr != 0) {
      var versionArray;
      if (isIE && isWin && !isOpera) {
        var tempArray = versionStr.split(" ");
        var tempString = tempArray[1];
        versionArray = tempString.split(",");
      } else {
        versionArray = versionStr.split(".");
      }
      var versionMajor = versionArray[0];
      var versionMinor = versionArray[1];
      var versionRevision = versionArray[2];
      var versionNum = parseFloat(versionMajor + "." + versionRevision);
      if (versionMajor > reqMajorVer && versionNum >= reqVer) {
        return true;
      } else {
        return ((versionNum >= reqVer && versionMinor >= reqMinorVer) ? true : false);
      }
    }
  }
  return false;
}
// -->
</script>
)";

void writeEmbedding(std::ostream& page, const std::string& title, const std::string& movie)
{
    const std::string t = scriptString(html(title));
    const std::string m = scriptString(html(movie));
    page << "  var oeTags = '<body bgcolor=\"#ffffff\" MARGINWIDTH=\"0\" MARGINHEIGHT=\"0\" LEFTMARGIN=\"0\""
            " RIGHTMARGIN=\"0\" TOPMARGIN=\"0\" BOTTOMMARGIN=\"0\">'\n"
         << "  + '<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" width=\"100%\" height=\"100%\""
            " allowScriptAccess=\"sameDomain\" codebase=\"" << cFlashCabinet << "\">'\n"
         << "  + '<param name=\"movie\" value=\"" << m << "\" />'\n"
         << "  + '<param name=\"src\" value=\"" << m << "\" />'\n"
         << "  + '<param name=\"quality\" value=\"high\" />'\n"
         << "  + '<param name=\"allowFullScreen\" value=\"true\" />'\n"
         << "  + '<param name=\"scale\" value=\"exactfit\" />'\n"
         << "  + '<param name=\"bgcolor\" value=\"#ffffff\" />'\n"
         << "  + '<embed src=\"" << m << "\" quality=\"high\" bgcolor=\"#ffffff\" width=\"100%\" height=\"100%\""
            " name=\"" << t << "\" SCALE=\"showall\" play=\"true\" loop=\"false\" quality=\"high\""
            " allowFullScreen=\"true\" allowScriptAccess=\"sameDomain\" type=\"application/x-shockwave-flash\""
            " pluginspage=\"" << cPluginPage << "\">'\n"
         << "  + '<\\/embed><\\/object>';\n"
         << "  document.write(oeTags);\n";
}

void writeAlternative(std::ostream& page)
{
    page << "  var alternateContent = 'Für diese Seite ist Flash ab Version 10 erforderlich. "
            "Für diesen Inhalt ist der Macromedia Flash Player erforderlich. '\n"
         << "  + '<a href=" << cDownloadPage << ">Flash installieren<\\/a>'\n"
         << "  + '<br />'\n"
         << "  + 'Version 10 or higher of Flash is required for this page. "
            "The Macromedia Flash Player is required to play this content. '\n"
         << "  + '<a href=" << cDownloadPage << ">install Flash<\\/a>';\n"
         << "  document.write(alternateContent);\n";
}

} // namespace

std::string asSwfPath(const std::string& baseName)
{
    return baseName + ".swf";
}

std::string asHtmlWrapperPath(const std::string& baseName)
{
    return baseName + ".html";
}

std::string createUniqueMovieName(const std::string& name)
{
    std::string candidate = name;
    for (unsigned n = 1; hx::io::Path(asSwfPath(candidate), true).existsAsFileOrFolder(); ++n)
        candidate = name + "_" + std::to_string(n);
    return candidate;
}

std::string htmlWrapperText(const std::string& baseName)
{
    const std::string title = hx::io::Path(baseName, true).GetFile();
    const std::string movie = title + ".swf";
    std::ostringstream page;
    page << "<html lang=\"en\">\n<head>\n"
         << "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
         << "<title>" << html(title) << "</title>\n"
         << cDetectionScripts << "</head>\n"
         << "<body bgcolor=\"#ffffff\">\n<!--Im Film verwendete URLs-->\n<!--Im Film verwendeter Text-->\n"
         << "<script language=\"JavaScript\" type=\"text/javascript\">\n<!--\n"
         << "var hasRightVersion = DetectFlashVer(requiredMajorVersion, requiredMinorVersion, requiredRevision);\n"
         << "if (hasRightVersion) {\n";
    writeEmbedding(page, title, movie);
    page << "} else {\n";
    writeAlternative(page);
    page << "}\n// -->\n</script>\n"
         << "<noscript>\n\nZur Wiedergabe der Sessionaufzeichnung muss Scripting aktiviert sein. "
            "Weitere Informationen hierzu finden Sie in unserem <a href=\"" << cFaqPage << "\">Quvenal FaQ</a>. "
         << "<br />Für diesen Inhalt ist der Macromedia Flash Player erforderlich."
         << "<a href=\"" << cDownloadPage << "\">Flash installieren</a>.\n</noscript>\n"
         << "</body>\n</html>\n\n";
    return page.str();
}

void createHtmlWrapper(const std::string& baseName)
{
    const std::string path = hx::io::Path(asHtmlWrapperPath(baseName), true).GetCanonicalPath();
    // Recordings may go to a folder that other users write to: a link or a pipe at the page's
    // name is passed over like a page that cannot be opened.
    const int fd = hx::io::openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        hx::FullLog(hx::LogError) << "Kann " << hx::printableLine(path) << " nicht öffnen!";
        return;
    }
    // A full disk or quota takes the page in part or not at all: a cut page is no page, and
    // is left out as one that cannot be opened.
    const bool written = hx::io::writeAll(fd, htmlWrapperText(baseName));
    if (::close(fd) != 0 || !written) {
        hx::FullLog(hx::LogError) << "Kann " << hx::printableLine(path) << " nicht schreiben!";
        ::unlink(path.c_str());
    }
}

} // namespace service::recording
