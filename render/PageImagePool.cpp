#include "render/PageImagePool.h"

#include "platform/MappedMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace Lirvo {

struct PageImagePool::Block {
    std::shared_ptr<PageImagePool> owner; // set while the block is handed out
    unsigned char* memory;
    size_t length;

    ~Block() { munmap(memory, length); }
};

std::shared_ptr<PageImagePool> PageImagePool::Create(size_t capBytes)
{
    return std::shared_ptr<PageImagePool>(new PageImagePool(capBytes));
}

PageImagePool::PageImagePool(size_t capBytes) : cap(capBytes) {}

PageImagePool::~PageImagePool()
{
    // Only idle blocks are left: each one handed out keeps the pool alive.
    for (Block* block : idle)
        delete block;
}

void PageImagePool::ReleaseIdle()
{
    const std::lock_guard lock(mutex);
    MakeRoomLocked(cap);
}

size_t PageImagePool::idleBytes() const
{
    const std::lock_guard lock(mutex);
    return idleTotal;
}

size_t PageImagePool::drawingBytes() const
{
    const std::lock_guard lock(mutex);
    return drawingTotal;
}

bool PageImagePool::MakeRoomLocked(size_t bytes)
{
    size_t dropped = 0;
    while (dropped < idle.size() && idleTotal + drawingTotal + bytes > cap) {
        idleTotal -= idle[dropped]->length;
        delete idle[dropped];
        ++dropped;
    }
    idle.erase(idle.begin(), idle.begin() + ptrdiff_t(dropped));
    return idleTotal + drawingTotal + bytes <= cap;
}

void PageImagePool::StopCountingDrawnLocked(std::vector<Block*>::iterator found)
{
    if (found == drawing.end())
        return;
    drawingTotal -= (*found)->length;
    drawing.erase(found);
}

void PageImagePool::Keep(const QImage& image)
{
    const std::lock_guard lock(mutex);
    StopCountingDrawnLocked(std::find_if(drawing.begin(), drawing.end(), [memory = image.constBits()](const Block* b) {
        return b->memory == memory;
    }));
}

QImage PageImagePool::Take(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    // Below 2^64 - 2^34 for any two ints, so rounding up to whole system pages cannot wrap.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    const size_t length = WholePages(size_t(bytes));
    if (length > cap)
        return {};

    Block* block = nullptr;
    {
        const std::lock_guard lock(mutex);
        // The most recently returned first: its memory is the likeliest to be in the processor's caches.
        const auto found = std::find_if(idle.rbegin(), idle.rend(), [length](const Block* b) { return b->length == length; });
        if (found != idle.rend()) {
            block = *found;
            idle.erase(std::next(found).base());
            idleTotal -= length;
        } else {
            MakeRoomLocked(length); // a page drawn beside another may still not fit: it is drawn anyway
        }
    }
    if (!block) {
        unsigned char* const memory = MapBlock(length);
        if (!memory)
            return {};
        block = new Block{nullptr, memory, length};
    }
    {
        const std::lock_guard lock(mutex);
        drawing.push_back(block);
        drawingTotal += length;
    }
    block->owner = shared_from_this();
    QImage image(block->memory, width, height, qsizetype(width) * 4, QImage::Format_ARGB32_Premultiplied,
                 &PageImagePool::GiveBack, block);
    if (image.isNull())
        GiveBack(block); // Qt took no ownership
    return image;
}

void PageImagePool::GiveBack(void* info)
{
    auto* const block = static_cast<Block*>(info);
    // Held here, so that a pool whose last image this was is destroyed after its mutex is released.
    const std::shared_ptr<PageImagePool> pool = std::move(block->owner);
    const std::lock_guard lock(pool->mutex);
    pool->StopCountingDrawnLocked(std::find(pool->drawing.begin(), pool->drawing.end(), block));
    if (!pool->MakeRoomLocked(block->length)) {
        delete block;
        return;
    }
    pool->idle.push_back(block);
    pool->idleTotal += block->length;
}

} // namespace Lirvo
