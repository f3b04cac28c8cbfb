/*
 * Connects bitmaps with the BMP, JPEG and PNG coders. To load, a coder gets a BitmapTarget, which
 * sizes the bitmap and hands out its buffer; to save, it gets a PictureSource built on the
 * bitmap's own pixel pointer. Both reach straight into the bitmap, so its lock is held while a
 * coder uses them. Failures travel back as a nonzero ErrorID, except from the two functions that
 * create bitmaps, which return the bitmap whatever happened.
 */
#include "graphic/BitmapFiles.h"

#include "graphic/Bitmap.h"
#include "graphic/BmpCoding.h"
#include "graphic/JpegCoding.h"
#include "graphic/PngBitmap.h"
#include "io/Path.h"
#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"
#include "tools/AsciiCase.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>

namespace hx {

namespace {

// Sizes the bitmap for a decoder; the caller holds the bitmap's lock.
class BitmapTarget : public PictureTarget {
public:
    explicit BitmapTarget(Bitmap& bitmap) : mBitmap(bitmap) {}
    uint32_t* resize(uint32_t width, uint32_t height) override
    {
        mBitmap.Init(static_cast<int>(width), static_cast<int>(height));
        // Fetched after Init, so that the decoder gets the buffer of the new size.
        return mBitmap.pixels();
    }

private:
    Bitmap& mBitmap;
};

// The result points into the bitmap, so it must be used up before the lock is released.
PictureSource pictureOf(const Bitmap& bitmap)
{
    return PictureSource{bitmap.pixels(), static_cast<uint32_t>(bitmap.width()), static_cast<uint32_t>(bitmap.height()),
                         bitmap.hasAlpha()};
}

threading::Lockable* lockOf(const Bitmap& bitmap)
{
    // The guard needs a non-const object; the cast serves the locking alone.
    return const_cast<Bitmap*>(&bitmap);
}

} // namespace

// The ending of "photo.Jpeg" is compared as JPEG. The multiples and `invertAlpha` reach the BMP
// loader alone.
ErrorID LoadFile(Bitmap& bitmap, const std::string& path, int widthMultiple, int heightMultiple, bool invertAlpha)
{
    const std::string ending = tools::asciiUpper(io::Path(path, true).GetEnding());
    if (ending == "JPG" || ending == "JPEG")
        return LoadJPGFile(bitmap, path);
    if (ending == "PNG")
        return LoadPNGFile(bitmap, path);
    if (ending != "BMP")
        FullLog(LogError) << "File format " << ending << " unknown, trying BMP... ";
    return LoadBMPFile(bitmap, path, widthMultiple, heightMultiple, invertAlpha);
}

ErrorID LoadBMPFile(Bitmap& bitmap, const std::string& path, int widthMultiple, int heightMultiple, bool invertAlpha)
{
    threading::LockableGuard lock(&bitmap);
    BitmapTarget target(bitmap);
    return loadBmp(path, target, BmpReadOptions{widthMultiple, heightMultiple, invertAlpha});
}

ErrorID LoadBMPBytes(Bitmap& bitmap, const unsigned char* bytes, size_t size, int widthMultiple, int heightMultiple,
                     bool invertAlpha)
{
    threading::LockableGuard lock(&bitmap);
    BitmapTarget target(bitmap);
    return decodeBmp(bytes, size, target, BmpReadOptions{widthMultiple, heightMultiple, invertAlpha});
}

ErrorID LoadBMPResource(Bitmap& bitmap, const std::string& resource, int widthMultiple, int heightMultiple,
                        bool invertAlpha)
{
    if (resource.rfind(":/", 0) != 0)
        return hx_WrongParameter;
    QFile file(QString::fromStdString(resource));
    if (!file.open(QIODevice::ReadOnly))
        return hx_CouldNotOpenFile;
    const QByteArray bytes = file.readAll();
    return LoadBMPBytes(bitmap, reinterpret_cast<const unsigned char*>(bytes.constData()),
                        static_cast<size_t>(bytes.size()), widthMultiple, heightMultiple, invertAlpha);
}

ErrorID LoadJPGFile(Bitmap& bitmap, const std::string& path)
{
    threading::LockableGuard lock(&bitmap);
    BitmapTarget target(bitmap);
    const ErrorID result = loadJpeg(path, target);
    // Done under the same lock as the decoding, so that no other holder of the lock meets the new
    // pixels with the old flag.
    if (!result)
        bitmap.setHasAlpha(false);
    return result;
}

ErrorID LoadPNGFile(Bitmap& bitmap, const std::string& path)
{
    mem::MemoryAtomList bytes;
    // The file is read and parsed before the lock is taken, so a slow disk does not block other
    // users of the bitmap, and an unreadable file leaves it untouched.
    if (const ErrorID unread = readPictureFile(path, bytes))
        return unread;
    PngBitmap png;
    png.deserialize(bytes);
    threading::LockableGuard lock(&bitmap);
    BitmapTarget target(bitmap);
    return decodePng(png, target);
}

ErrorID SaveBMPFile(const Bitmap& bitmap, const std::string& path)
{
    threading::LockableGuard lock(lockOf(bitmap));
    return saveBmp(path, pictureOf(bitmap));
}

ErrorID SaveJPGFile(const Bitmap& bitmap, const std::string& path)
{
    threading::LockableGuard lock(lockOf(bitmap));
    return saveJpeg(path, pictureOf(bitmap));
}

ErrorID SaveTrueColorPNGFile(const Bitmap& bitmap, const std::string& path)
{
    mem::MemoryAtomList bytes;
    {
        threading::LockableGuard lock(lockOf(bitmap));
        encodeTrueColorPng(pictureOf(bitmap), bytes);
    }
    // The encoded bytes no longer depend on the bitmap, so the lock is released before the
    // writing.
    return writePictureFile(path, bytes);
}

ErrorID SavePalettePNGFile(Bitmap& bitmap, const std::string& path, bool requantize)
{
    mem::MemoryAtomList bytes;
    {
        threading::LockableGuard lock(&bitmap);
        encodePalettePng(pictureOf(bitmap), bytes);
        // Must follow the encoding, which is to see the original pixels. The bitmap stays changed
        // even if the writing below fails.
        if (requantize && bitmap.hasBuffer())
            requantizeToSingleColors(bitmap.pixels(), size_t(bitmap.width()) * bitmap.height());
    }
    return writePictureFile(path, bytes);
}

SmartPtr<Bitmap> CreateBitmapFromFile(const std::string& path, int widthMultiple, int heightMultiple,
                                      bool invertAlpha)
{
    SmartPtr<Bitmap> bitmap(new Bitmap);
    bitmap->setHasAlpha(false);
    // The error code ends here; after a failure midway the bitmap can hold part of the picture.
    LoadFile(*bitmap, path, widthMultiple, heightMultiple, invertAlpha);
    return bitmap;
}

SmartPtr<Bitmap> CreateBitmapFromFiles(const std::string& image, const std::string& mask, int widthMultiple,
                                       int heightMultiple, bool invertMask)
{
    SmartPtr<Bitmap> bitmap(new Bitmap);
    bitmap->setHasAlpha(true);
    if (image.empty() || LoadFile(*bitmap, image, widthMultiple, heightMultiple, false))
        return bitmap;
    if (!mask.empty()) {
        Bitmap scratch;
        // A mask that cannot be read is passed over, and `invertMask` then works on the image's
        // own fourth bytes.
        if (!LoadBMPFile(scratch, mask, widthMultiple, heightMultiple, false)) {
            const Rect overlap(0, 0, std::min(scratch.width(), bitmap->width()),
                               std::min(scratch.height(), bitmap->height()));
            // A mask pixel 0x00C80000 puts its red byte 200 into the fourth byte, which
            // `invertMask` turns into 55.
            bitmap->BitBlt(Point(0, 0), scratch, Region(overlap), 24, 16);
        }
    }
    if (invertMask)
        bitmap->Invert(Rect(0, 0, bitmap->width(), bitmap->height()), true, false);
    return bitmap;
}

} // namespace hx
