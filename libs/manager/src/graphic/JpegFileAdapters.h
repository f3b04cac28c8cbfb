#pragma once
// The JPEG library's source and destination managers over hx::io::File, each moving the
// file through one 4096-byte buffer. The library record comes first, so the library's
// pointer to it is a pointer to the adapter.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace hx {

namespace io {
class File;
}

struct HxIFileAdapter {
    static constexpr size_t cBufferSize = 4096;

    // The first callback; resets the count, nothing is available yet.
    static void loader_init_source(j_decompress_ptr info);
    // Reads the next bytes. At the end of the file it sets the error flag and hands the
    // library an end-of-image marker, so the library never reads beyond what it was given.
    static boolean loader_fill_input_buffer(j_decompress_ptr info);
    static void loader_skip_input_data(j_decompress_ptr info, long count);
    // A lost restart marker counts as a failed read.
    static boolean loader_resync_to_restart(j_decompress_ptr info, int desired);
    static void loader_term_source(j_decompress_ptr info);

    explicit HxIFileAdapter(io::File& file);

    jpeg_source_mgr manager{};
    JOCTET buffer[cBufferSize];
    size_t count = 0; // bytes read from the file so far
    io::File* file;
    bool error = false;
};

struct HxOFileAdapter {
    static constexpr size_t cBufferSize = 4096;

    static void saver_init_destination(j_compress_ptr info);
    // Writes the full buffer; a short write sets the error flag.
    static boolean saver_empty_output_buffer(j_compress_ptr info);
    // Writes what the buffer holds.
    static void saver_term_destination(j_compress_ptr info);

    explicit HxOFileAdapter(io::File& file);

    jpeg_destination_mgr manager{};
    JOCTET buffer[cBufferSize];
    io::File* file;
    bool error = false;
};

} // namespace hx
