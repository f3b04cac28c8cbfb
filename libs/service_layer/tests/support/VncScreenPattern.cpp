/*
 * Paints a checkerboard on an X display with shell tools, fetches the screen through an outside
 * viewer and counts the squares whose colour is wrong in the decoded JPEG. Drawing and checking
 * share no constants: a change to the square size, the two colours or the 640 × 480 screen has to
 * be made on both sides.
 */
#include "support/VncScreenPattern.h"

#include "support/LibraryJpeg.h"

#include <sys/wait.h>

#include <cstdlib>
#include <vector>

namespace test_support {

namespace {

bool nearColour(const unsigned char* pixel, int red, int green, int blue)
{
    return std::abs(pixel[0] - red) < 48 && std::abs(pixel[1] - green) < 48 && std::abs(pixel[2] - blue) < 48;
}

} // namespace

int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    // A shell ended by a signal has no exit status and gives -1, which no real status (0 to 255)
    // equals.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool drawPattern(const TempFolder& folder)
{
    std::string bits = "#define p_width 16\n#define p_height 16\nstatic unsigned char p_bits[] = {\n";
    // Each row is two bytes of eight pixels. Rows 0 to 7 set the left half (foreground, red) and
    // rows 8 to 15 the right, so the square at the origin is red.
    for (int row = 0; row < 16; ++row)
        bits += std::string(row ? ",\n" : "") + (row < 8 ? "0xff, 0x00" : "0x00, 0xff");
    bits += "};\n";
    writeFile(folder / "pattern.xbm", bits);
    return runCommand("xsetroot -bitmap '" + (folder / "pattern.xbm") + "' -fg '#ff0000' -bg '#0000ff'") == 0;
}

int patternMismatches(const std::string& jpeg)
{
    std::vector<unsigned char> pixels(640 * 480 * 3);
    libraryDecode(jpeg, pixels.data());
    int mismatches = 0;
    for (int y = 4; y < 480; y += 8)
        for (int x = 4; x < 640; x += 8) {
            // Leaves out the 4 × 4 squares with centres from 308 to 332 across and 228 to 252
            // down; 4784 of the 4800 squares are compared.
            if (std::abs(x - 320) < 16 && std::abs(y - 240) < 16)
                continue;
            const bool red = ((x / 8) + (y / 8)) % 2 == 0;
            const unsigned char* pixel = &pixels[(static_cast<size_t>(y) * 640 + x) * 3];
            if (!nearColour(pixel, red ? 255 : 0, 0, red ? 0 : 255))
                ++mismatches;
        }
    return mismatches;
}

int snapshot(const TempFolder& folder, int port, const std::string& password, const std::string& picture)
{
    const std::string passwordFile = folder / "viewer.pw";
    if (runCommand("printf '%s\\n' '" + password + "' | tigervncpasswd -f > '" + passwordFile + "'") != 0)
        return -1;
    // Raw pixels: the viewer waits for ever on the empty rectangles TigerVNC's Tight stream holds.
    return runCommand("timeout 20 vncsnapshot -quiet -encodings raw -passwd '" + passwordFile + "' 127.0.0.1:" +
                      std::to_string(port - 5900) + " '" + picture + "' > /dev/null 2>&1");
}

} // namespace test_support
