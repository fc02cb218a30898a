#pragma once

#include <QImage>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Lirvo {

// Memory for page bitmaps that outlives the bitmaps: when an image handed out by Take is gone (it and
// every copy sharing its pixels), its memory comes back here for the next image of the same byte
// size. A page-sized image in fresh memory pays a page fault for every 4 KiB the first time it is
// written, which costs more than drawing an ordinary page; memory used before costs nothing of the
// kind. A far jump or a scroll renders pages of one size while the bitmap cache lets go of others.
//
// Bound: idle memory plus the images handed out that no keeper has taken over yet (the pages being
// drawn) stays within `capBytes`, whenever memory comes back: a bitmap let go while a page is drawn
// fills only the room the page leaves. Older idle blocks are unmapped first to make room; a block
// coming back that does not fit even then is unmapped. An image its keeper keeps (Keep: the bitmap cache,
// which counts it, or the page view for a large scaled copy while it is shown) leaves the room to the
// idle memory. Blocks of 2 MiB or more are mapped on 2 MiB boundaries
// and asked to be backed by huge pages where the system allows it, so fresh memory costs a fault per
// 2 MiB, not per 4 KiB.
//
// Lifetime: held by shared_ptr; every image handed out keeps the pool alive until its memory has
// come back, so images may outlive whoever made the pool. Any thread: Take and the return of an
// image's memory (when its last copy goes, on whichever thread) lock the pool.
class PageImagePool : public std::enable_shared_from_this<PageImagePool> {
public:
    // The largest page bitmap (RenderGeometry's limit, 64 MiB): the room of the page being drawn.
    static constexpr size_t DefaultCapBytes = size_t(64) << 20;

    static std::shared_ptr<PageImagePool> Create(size_t capBytes = DefaultCapBytes);
    ~PageImagePool();

    PageImagePool(const PageImagePool&) = delete;
    PageImagePool& operator=(const PageImagePool&) = delete;

    // A width x height image in Format_ARGB32_Premultiplied with packed rows (4 x width bytes each),
    // over idle memory of that size when there is some, else over fresh memory. Its pixels are not
    // cleared. Null when a side is not positive, the size is above the cap, or no memory is mapped.
    QImage Take(int width, int height);

    // `image`, taken here, is now held by its keeper (the bitmap cache, or the page view): it no longer
    // takes room from the idle memory. Any other image is left alone.
    void Keep(const QImage& image);

    // Unmaps the idle memory.
    void ReleaseIdle();

    // The memory idle now: come back and not handed out again.
    size_t idleBytes() const;
    // The memory of the images handed out that nobody keeps yet.
    size_t drawingBytes() const;
    size_t capBytes() const { return cap; }

private:
    struct Block;

    explicit PageImagePool(size_t capBytes);
    static void GiveBack(void* block);
    // Unmaps the oldest idle blocks until `bytes` more fit the cap beside the images being drawn; false
    // when they do not fit even with no idle block left. Called with the mutex held.
    bool MakeRoomLocked(size_t bytes);
    // Stops counting the block `found` points at (if any) among the images being drawn. Called with the
    // mutex held.
    void StopCountingDrawnLocked(std::vector<Block*>::iterator found);

    const size_t cap;
    mutable std::mutex mutex;
    std::vector<Block*> idle; // oldest first; guarded by mutex, as the three below
    size_t idleTotal = 0;
    std::vector<Block*> drawing; // handed out and not kept
    size_t drawingTotal = 0;
};

} // namespace Lirvo
