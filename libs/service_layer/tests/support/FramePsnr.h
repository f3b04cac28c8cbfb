#pragma once
// How close a received picture comes to the frame that was drawn.

#include "graphic/Bitmap.h"
#include "support/SyntheticFrames.h"

#include <cmath>

namespace test_support {

// Peak signal-to-noise ratio over the three colour channels in dB; 99 for identical pictures.
inline double framePsnr(const SyntheticFrame& frame, const hx::Bitmap& received)
{
    double squares = 0;
    for (size_t n = 0; n < frame.pixels.size(); ++n)
        for (int shift : {0, 8, 16}) {
            const int d = int(frame.pixels[n] >> shift & 0xff) - int(received.pixels()[n] >> shift & 0xff);
            squares += double(d) * d;
        }
    const double mean = squares / (3.0 * double(frame.pixels.size()));
    return mean == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mean);
}

} // namespace test_support
