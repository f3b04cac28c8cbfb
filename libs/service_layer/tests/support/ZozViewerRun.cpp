/*
 * Takes a viewer endpoint through a whole session with a ZozSharer: connecting, showing two
 * screens, sending input and following a resize. Each step waits on the main thread until the far
 * side or the endpoint shows its effect, because both work asynchronously. Pictures are judged by
 * samePicture(), which wants equal pixels except in tiles that went through the lossy DCT coding,
 * where it sets a bound on the mean error. The steps build on one another, so their order matters.
 */
#include "support/ZozViewerRun.h"

#include "remote_access/zoz/ZozRemoteAccessEndpoint.h"
#include "remote_control/InputControlRMI.h"
#include "support/Eventually.h"
#include "support/SyntheticFrames.h"
#include "support/ZozSharer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include <QImage>

namespace test_support {

namespace {

using namespace service::remote_control;

using Picture = ZozSharer::Picture;

// Lowest PSNR of the DCT tiles against the sender's view of them: the two decoders may round
// differently, by a few steps per channel.
constexpr double kDctPsnr = 36;

} // namespace

// The picture equals `expected` exactly outside its DCT tiles and within kDctPsnr inside.
::testing::AssertionResult samePicture(const QImage& picture, const Picture& expected)
{
    // The size is checked first because the loops below index both pictures by the expected size.
    if (picture.width() != expected.width || picture.height() != expected.height)
        return ::testing::AssertionFailure() << "picture of " << picture.width() << " x " << picture.height();
    size_t differing = 0;
    double squares = 0;
    size_t dctPixels = 0;
    std::ostringstream first;
    for (int y = 0; y < expected.height; ++y) {
        // Rows are read as 32-bit pixels, so the picture must have such a format; the top byte is
        // ignored.
        const auto* row = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
        for (int x = 0; x < expected.width; ++x) {
            const size_t at = size_t(y) * size_t(expected.width) + size_t(x);
            const uint32_t got = row[x] & 0xFFFFFF;
            const uint32_t want = expected.pixels[at];
            if (expected.inDctTile[at]) {
                ++dctPixels;
                // The shifts pick out blue, green and red in turn, so each DCT pixel adds three
                // squared differences.
                for (int shift : {0, 8, 16}) {
                    const int d = int(got >> shift & 0xFF) - int(want >> shift & 0xFF);
                    squares += double(d) * d;
                }
            } else if (got != want && differing++ == 0) {
                // The counter is raised only for a differing pixel and is zero just once, so only
                // the first difference in row order is described.
                first << std::hex << "first at (" << std::dec << x << ", " << y << "): " << std::hex << got
                      << " instead of " << want;
            }
        }
    }
    const double mean = dctPixels ? squares / (3.0 * double(dctPixels)) : 0;
    // An error of 4 in every channel gives a mean of 16 and about 36.1 dB, which passes; an error
    // of 5 gives about 34.2 dB and fails. A mean of zero, also the case without DCT tiles, would
    // divide by zero and counts as 99.
    const double psnr = mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
    if (differing == 0 && psnr >= kDctPsnr)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ outside the DCT tiles " << first.str()
                                         << "; PSNR of the " << dctPixels << " DCT pixels " << psnr;
}

namespace {

bool shows(service::ZozRemoteAccessEndpoint& endpoint, const Picture& expected)
{
    // The endpoint may have no picture yet; that counts as not shown, and the wait goes on.
    const boost::shared_ptr<QImage> picture = endpoint.image();
    return picture && samePicture(*picture, expected);
}

// Waits until the endpoint shows the sharer's picture.
void expectShown(service::ZozRemoteAccessEndpoint& endpoint, ZozSharer& sharer)
{
    // The expected picture is taken once, before the wait, so the sharer must not be changed until
    // this returns.
    const Picture expected = sharer.expectedPicture();
    const bool shown = eventuallyOnMainThread([&] { return shows(endpoint, expected); });
    const boost::shared_ptr<QImage> picture = endpoint.image();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(shown) << samePicture(*picture, expected).message();
}

bool containsAll(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    // Neither order nor further lines matter, so other recorded requests do not disturb the check.
    return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    });
}

} // namespace

void runZozViewerSession(service::ZozRemoteAccessEndpoint& endpoint, ZozSharer& sharer, const std::string& passphrase)
{
    using Sharer = ZozSharer;
    // Shown before any viewer connects, so the first picture has to come from what the sharer
    // already holds.
    sharer.show(textFrame());
    endpoint.connectAppsharing(sharer.url(Sharer::cWindowManager, passphrase),
                               sharer.url(Sharer::cInputControl, passphrase));
    endpoint.connectPointerMouse(sharer.url(Sharer::cPointer, passphrase));
    endpoint.connectClipboard(sharer.url(Sharer::cClipboard, passphrase));
    ASSERT_TRUE(eventuallyOnMainThread([&] { return sharer.windowManagerSubscribers() > 0; }));
    EXPECT_EQ(endpoint.connections().size(), 1u) << "one connection carries every group";

    // The screen sent before the viewer came, then one sent while it watches.
    expectShown(endpoint, sharer);
    EXPECT_EQ(endpoint.virtualScreen(), QRect(0, 0, kFrameWidth, kFrameHeight));
    sharer.show(photoFrame());
    expectShown(endpoint, sharer);

    // Input leaves under the viewer's user id.
    auto* input = dynamic_cast<InputControlRMI*>(endpoint.inputControl().get());
    ASSERT_TRUE(input);
    // The sharer's lines begin with the name the request came under, so the expected lines need
    // the id the endpoint uses.
    const std::string user = input->getOwnUserId();
    endpoint.controlKeyboard(KeyboardAction(cXK_Return, 13, true));
    endpoint.controlMouse(MouseAction(rfbButton1MaskDown, hx::Point(100, 200), 0));
    endpoint.controlMouse(MouseAction(rfbNone, hx::Point(100, 200), 120));
    endpoint.pointerMouse(MouseAction(rfbNone, hx::Point(300, 400), 0));
    const std::vector<std::string> keysAndMouse = {
        user + " key down 13 " + std::to_string(cXK_Return),
        user + " mouse " + std::to_string(int(rfbButton1MaskDown)) + " (100, 200) 0",
        user + " mouse 0 (100, 200) 120",
    };
    EXPECT_TRUE(eventuallyOnMainThread([&] { return containsAll(sharer.inputRequests(), keysAndMouse); }))
        << ::testing::PrintToString(sharer.inputRequests());
    EXPECT_TRUE(eventuallyOnMainThread([&] { return sharer.pointerRequests().size() == 1; }));
    const std::vector<std::string> pointed = sharer.pointerRequests();
    ASSERT_EQ(pointed.size(), 1u);
    // Only the part after the user's name is compared.
    EXPECT_NE(pointed[0].find(" points 0 (300, 400)"), std::string::npos) << pointed[0];
    EXPECT_TRUE(eventuallyOnMainThread([&] { return sharer.clipboardSubscribers() > 0; }));

    // A resize brings a new picture; a view that fetched the old one still paints it.
    const boost::shared_ptr<QImage> before = endpoint.image();
    // copy() duplicates the pixels, whereas `before` goes on sharing the endpoint's own image.
    const QImage copy = before->copy();
    sharer.resize(1280, 720);
    // The new size is awaited first; the picture is then the top left 1280 × 720 of the photo
    // frame.
    ASSERT_TRUE(eventuallyOnMainThread([&] { return endpoint.virtualScreen() == QRect(0, 0, 1280, 720); }));
    expectShown(endpoint, sharer);
    // `before` is still held, so its memory cannot have been reused: a different address proves a
    // new buffer, and the next check that the old one was not painted over.
    EXPECT_NE(endpoint.image()->constBits(), before->constBits());
    EXPECT_EQ(*before, copy);
}

} // namespace test_support
