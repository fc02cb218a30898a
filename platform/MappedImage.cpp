/*
 * Builds a QImage over a block from MapBlock and hands Qt a cleanup function that unmaps the block
 * when the image's last copy goes. Mapping carries the address and length munmap needs.
 */
#include "platform/MappedImage.h"

#include "platform/MappedMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace Lirvo {

namespace {

struct Mapping {
    unsigned char* memory;
    size_t length;
};

void Unmap(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    munmap(mapping->memory, mapping->length);
    delete mapping;
}

} // namespace

QImage MappedImage(QSize size, QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.width() <= 0 || size.height() <= 0 || depth % 8 != 0)
        return {};
    // Rows are packed: 100 pixels at 32 bits give a stride of 400 bytes, and 100 rows take 40000
    // bytes, rounded up to whole pages.
    const qsizetype stride = qsizetype(size.width()) * (depth / 8);
    const size_t length = WholePages(size_t(stride) * size_t(size.height()));
    unsigned char* const memory = MapBlock(length);
    if (!memory)
        return {};
    auto* mapping = new Mapping{memory, length};
    QImage image(memory, size.width(), size.height(), stride, format, Unmap, mapping);
    if (image.isNull())
        Unmap(mapping); // Qt took no ownership
    return image;
}

} // namespace Lirvo
