#include "graphic/JpegCoding.h"

#include "JpegDecodeLimits.h"
#include "graphic/JpegFileAdapters.h"
#include "io/File.h"
#include "log/FullLog.h"

#include <csetjmp>
#include <cstring>

namespace hx {

namespace {

// The standard error manager ends the process on a fatal error; this one jumps back to the
// coder instead and keeps the library's messages off the standard error stream.
struct JumpingErrorManager {
    jpeg_error_mgr base{};
    std::jmp_buf jump;

    template <class Info> void attach(Info& info)
    {
        info.err = jpeg_std_error(&base);
        base.error_exit = &jumpBack;
        base.output_message = &silent;
    }

    static void jumpBack(j_common_ptr info)
    {
        std::longjmp(reinterpret_cast<JumpingErrorManager*>(info->err)->jump, 1);
    }
    static void silent(j_common_ptr) {}
};

HxIFileAdapter& sourceOf(j_decompress_ptr info)
{
    return *reinterpret_cast<HxIFileAdapter*>(info->src);
}

HxOFileAdapter& destinationOf(j_compress_ptr info)
{
    return *reinterpret_cast<HxOFileAdapter*>(info->dest);
}

// One decompression. The jumps of the error manager land in read(), whose frame and the
// library's frames below it hold nothing that needs destroying; everything else lives in
// this object, which the caller destroys normally.
class JpegReader {
public:
    explicit JpegReader(io::File& file) : mSource(file) { mErrors.attach(mInfo); }
    ~JpegReader() { jpeg_destroy_decompress(&mInfo); }
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    ErrorID read(PictureTarget& target)
    {
        if (setjmp(mErrors.jump))
            return hx_CouldNotReadFile;
        jpeg_create_decompress(&mInfo);
        mLimits.attach(mInfo);
        mInfo.src = &mSource.manager;
        jpeg_read_header(&mInfo, TRUE);
        if (mInfo.jpeg_color_space == JCS_CMYK || mInfo.jpeg_color_space == JCS_YCCK)
            return hx_NotSupportedFormat;
        if (!isAcceptablePictureSize(mInfo.image_width, mInfo.image_height))
            return hx_CouldNotReadFile;
        mInfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&mInfo);
        if (mInfo.output_components != 3)
            return hx_NotSupportedFormat;
        return readRows(target);
    }

private:
    ErrorID readRows(PictureTarget& target)
    {
        const JDIMENSION width = mInfo.output_width;
        JSAMPARRAY line = (*mInfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&mInfo), JPOOL_IMAGE, width * 3, 1);
        uint32_t* pixels = target.resize(width, mInfo.output_height);
        while (mInfo.output_scanline < mInfo.output_height) {
            uint32_t* row = pixels + size_t(mInfo.output_scanline) * width;
            jpeg_read_scanlines(&mInfo, line, 1);
            pixelsFromRgbRow(line[0], width, row);
            if (mSource.error)
                return hx_CouldNotReadFile;
        }
        jpeg_finish_decompress(&mInfo);
        return NoError;
    }

    jpeg_decompress_struct mInfo{};
    JumpingErrorManager mErrors;
    jpeg_limits::JpegDecodeLimits mLimits;
    HxIFileAdapter mSource;
};

class JpegWriter {
public:
    explicit JpegWriter(io::File& file) : mDestination(file) { mErrors.attach(mInfo); }
    ~JpegWriter() { jpeg_destroy_compress(&mInfo); }
    JpegWriter(const JpegWriter&) = delete;
    JpegWriter& operator=(const JpegWriter&) = delete;

    ErrorID write(const PictureSource& picture)
    {
        if (setjmp(mErrors.jump))
            return hx_CouldNotWriteFile;
        jpeg_create_compress(&mInfo);
        mInfo.dest = &mDestination.manager;
        mInfo.image_width = picture.width;
        mInfo.image_height = picture.height;
        mInfo.input_components = 3;
        mInfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&mInfo);
        jpeg_start_compress(&mInfo, TRUE);
        JSAMPARRAY line =
            (*mInfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&mInfo), JPOOL_IMAGE, picture.width * 3, 1);
        while (mInfo.next_scanline < mInfo.image_height) {
            rgbRowFromPixels(picture.pixels + size_t(mInfo.next_scanline) * picture.width, picture.width, line[0]);
            jpeg_write_scanlines(&mInfo, line, 1);
            if (mDestination.error)
                return hx_CouldNotWriteFile;
        }
        jpeg_finish_compress(&mInfo);
        return mDestination.error ? hx_CouldNotWriteFile : NoError;
    }

private:
    jpeg_compress_struct mInfo{};
    JumpingErrorManager mErrors;
    HxOFileAdapter mDestination;
};

} // namespace

HxIFileAdapter::HxIFileAdapter(io::File& f) : file(&f)
{
    manager.init_source = &loader_init_source;
    manager.fill_input_buffer = &loader_fill_input_buffer;
    manager.skip_input_data = &loader_skip_input_data;
    manager.resync_to_restart = &loader_resync_to_restart;
    manager.term_source = &loader_term_source;
}

void HxIFileAdapter::loader_init_source(j_decompress_ptr info)
{
    HxIFileAdapter& source = sourceOf(info);
    source.count = 0;
    source.manager.next_input_byte = source.buffer;
    source.manager.bytes_in_buffer = 0;
}

boolean HxIFileAdapter::loader_fill_input_buffer(j_decompress_ptr info)
{
    HxIFileAdapter& source = sourceOf(info);
    size_t n = source.file->Read(source.buffer, cBufferSize);
    if (n == 0) {
        source.error = true;
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        n = 2;
    } else {
        source.count += n;
    }
    source.manager.next_input_byte = source.buffer;
    source.manager.bytes_in_buffer = n;
    return TRUE;
}

void HxIFileAdapter::loader_skip_input_data(j_decompress_ptr info, long count)
{
    HxIFileAdapter& source = sourceOf(info);
    if (count <= 0)
        return;
    size_t left = static_cast<size_t>(count);
    while (left > source.manager.bytes_in_buffer) {
        left -= source.manager.bytes_in_buffer;
        loader_fill_input_buffer(info);
        if (source.error)
            return; // the end-of-image marker stays to be read
    }
    source.manager.next_input_byte += left;
    source.manager.bytes_in_buffer -= left;
}

boolean HxIFileAdapter::loader_resync_to_restart(j_decompress_ptr info, int)
{
    sourceOf(info).error = true;
    return TRUE;
}

void HxIFileAdapter::loader_term_source(j_decompress_ptr) {}

HxOFileAdapter::HxOFileAdapter(io::File& f) : file(&f)
{
    manager.init_destination = &saver_init_destination;
    manager.empty_output_buffer = &saver_empty_output_buffer;
    manager.term_destination = &saver_term_destination;
}

void HxOFileAdapter::saver_init_destination(j_compress_ptr info)
{
    HxOFileAdapter& destination = destinationOf(info);
    destination.manager.next_output_byte = destination.buffer;
    destination.manager.free_in_buffer = cBufferSize;
}

boolean HxOFileAdapter::saver_empty_output_buffer(j_compress_ptr info)
{
    HxOFileAdapter& destination = destinationOf(info);
    if (destination.file->Write(destination.buffer, cBufferSize) != cBufferSize)
        destination.error = true;
    destination.manager.next_output_byte = destination.buffer;
    destination.manager.free_in_buffer = cBufferSize;
    return TRUE;
}

void HxOFileAdapter::saver_term_destination(j_compress_ptr info)
{
    HxOFileAdapter& destination = destinationOf(info);
    const size_t filled = cBufferSize - destination.manager.free_in_buffer;
    if (filled > 0 && destination.file->Write(destination.buffer, filled) != filled)
        destination.error = true;
}

ErrorID loadJpeg(const std::string& path, PictureTarget& target)
{
    io::File file(path, "rb");
    if (!file.isOpen())
        return hx_CouldNotOpenFile;
    JpegReader reader(file);
    const ErrorID result = reader.read(target);
    if (result == hx_CouldNotReadFile)
        FullLog(LogError) << "Error during jpg loading, dying";
    return result;
}

ErrorID saveJpeg(const std::string& path, const PictureSource& picture)
{
    io::File file(path, "wb");
    if (!file.isOpen())
        return hx_CouldNotWriteFile;
    JpegWriter writer(file);
    ErrorID result = writer.write(picture);
    if (!file.Close())
        result = hx_CouldNotWriteFile;
    if (result)
        FullLog(LogError) << "Error during jpeg writing..";
    return result;
}

} // namespace hx
