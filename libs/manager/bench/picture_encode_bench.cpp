// Encoding a 1920 x 1080 screen picture: PNG through the chunk writer beside Qt's PNG
// writer, and JPEG through the file coder beside the JPEG library called directly with the
// settings of its cjpeg tool (the library defaults, quality 75) writing into memory.
#include "graphic/JpegCoding.h"
#include "graphic/PngBitmap.h"
#include "mem/MemoryAtomList.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// A desktop: a background, windows with title bars and rows of text-like strokes.
const std::vector<uint32_t>& screen()
{
    // Built on the first call and then shared, so the encoders all get the same pixels and
    // pointers into them stay valid until the process ends.
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(size_t(kWidth) * kHeight, 0x00336699);
        uint32_t seed = 99;
        for (int window = 0; window < 6; ++window) {
            // Each window starts 250 pixels right of and 120 below the last and covers part of it.
            // Only the sixth, from (1330, 660), reaches past the right and bottom edges, where the
            // loop bounds cut it.
            const uint32_t left = 80 + window * 250;
            const uint32_t top = 60 + window * 120;
            for (uint32_t y = top; y < top + 500 && y < kHeight; ++y)
                for (uint32_t x = left; x < left + 700 && x < kWidth; ++x) {
                    // Stepped for each window pixel, title or not, and wrapping modulo 2^32 from a
                    // fixed seed, so the picture is the same in every run.
                    seed = seed * 1664525u + 1013904223u;
                    const bool title = y < top + 24;
                    // Strokes lie in 11 of every 18 rows, on the roughly one pixel in eight whose
                    // top three seed bits are zero.
                    const bool text = (y - top) % 18 < 11 && (seed >> 29) == 0;
                    p[size_t(y) * kWidth + x] = title ? 0x00202F40 : text ? 0x00101010 : 0x00F4F4F4;
                }
        }
        return p;
    }();
    return pixels;
}

QImage screenImage()
{
    // QImage borrows this buffer without copying it, so the pixels must outlive the image.
    return QImage(reinterpret_cast<const uchar*>(screen().data()), kWidth, kHeight, QImage::Format_RGB32);
}

void setPixelsProcessed(benchmark::State& state)
{
    // Multiplied in 64 bits from the first factor on: at 2,073,600 pixels a picture, 32 bits would
    // overflow after 2,071 iterations.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight);
}

void BM_PngEncodeTrueColor(benchmark::State& state)
{
    const hx::PictureSource source{screen().data(), kWidth, kHeight, false};
    for (auto _ : state) {
        hx::mem::MemoryAtomList out;
        hx::encodeTrueColorPng(source, out);
        benchmark::DoNotOptimize(out.length());
    }
    setPixelsProcessed(state);
}

void BM_QImageSavePng(benchmark::State& state)
{
    const QImage image = screenImage();
    for (auto _ : state) {
        QBuffer buffer;
        // QImage::save needs a device open for writing, and the format by name since there is no
        // file suffix to tell it.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        benchmark::DoNotOptimize(buffer.size());
    }
    setPixelsProcessed(state);
}

void BM_JpegEncodeToFile(benchmark::State& state)
{
    char path[] = "/tmp/melko-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        std::abort();
    // Only the name is needed from here on; the empty file stays and keeps it reserved.
    close(fd);
    const hx::PictureSource source{screen().data(), kWidth, kHeight, false};
    for (auto _ : state)
        benchmark::DoNotOptimize(hx::saveJpeg(path, source));
    unlink(path);
    setPixelsProcessed(state);
}

void BM_LibjpegCjpegDefaultsToMemory(benchmark::State& state)
{
    std::vector<JSAMPLE> row(kWidth * 3);
    for (auto _ : state) {
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        // The error handler must be in place before jpeg_create_compress, which already reports
        // its failures through it.
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        // A null buffer of size zero makes the library allocate and grow the output itself; the
        // caller then owns it.
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &bytes, &size);
        info.image_width = kWidth;
        info.image_height = kHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on in_color_space, so this comes after the input fields and before
        // the start.
        jpeg_set_defaults(&info);
        jpeg_start_compress(&info, TRUE);
        JSAMPROW rows[] = {row.data()};
        while (info.next_scanline < kHeight) {
            hx::rgbRowFromPixels(screen().data() + size_t(info.next_scanline) * kWidth, kWidth, row.data());
            jpeg_write_scanlines(&info, rows, 1);
        }
        // Flushes the last data and stores the final address and length in bytes and size, which
        // are not valid earlier.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        benchmark::DoNotOptimize(size);
        // jpeg_destroy_compress leaves the output buffer alone, so it is freed here in each
        // iteration.
        std::free(bytes);
    }
    setPixelsProcessed(state);
}

} // namespace

BENCHMARK(BM_PngEncodeTrueColor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImageSavePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEncodeToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegCjpegDefaultsToMemory)->Unit(benchmark::kMillisecond);
