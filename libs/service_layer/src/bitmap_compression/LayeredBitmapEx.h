#pragma once
// A picture as a grid of 16 × 16-pixel tiles kept in layers. Its DCT tiles are coded by the
// one JPEG coder of the process, which the bitmap owns as a static member.

namespace service::bmp_processing {

class LayeredBitmapEx {
public:
    class JpegCoder;
    static JpegCoder gSharedCoder;
};

} // namespace service::bmp_processing
