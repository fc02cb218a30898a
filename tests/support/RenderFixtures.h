#pragma once

// A render view over plain fields and a tab over a real generated PDF, for the render plan and the
// render pump without a window.

#include "PdfFixtures.h"
#include "layout/PdfPageLayout.h"
#include "render/MuPdfBaseContext.h"
#include "render/PdfTabInfo.h"
#include "render/RenderViewState.h"
#include "render/Rotation.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace LirvoTest {

// The window's side of the render plan, as plain fields, over a real page layout.
struct TestRenderView : Lirvo::RenderViewState {
    float zoom = 1.0f;
    double verticalOffset = 0.0;
    double viewportHeight = 1000.0;
    float repeaterOffsetY = 0.0f;
    Lirvo::PdfPageLayout layout;
    int32_t layoutRotation = 0;
    const Lirvo::PdfTabInfo* shown = nullptr;
    bool closing = false;
    std::optional<double> rasterizationScale = 1.0;
    std::vector<int32_t> refreshed;

    float ZoomFactor() const override { return zoom; }
    double VerticalOffset() const override { return verticalOffset; }
    double ViewportHeight() const override { return viewportHeight; }
    float RepeaterOffsetY() const override { return repeaterOffsetY; }
    const Lirvo::PdfPageLayout& PageLayout() const override { return layout; }
    int32_t LayoutRotation() const override { return layoutRotation; }
    bool IsShownTab(const Lirvo::PdfTabInfo& tab) const override { return shown == &tab; }
    bool IsClosing() const override { return closing; }
    std::optional<double> RasterizationScale() const override { return rasterizationScale; }
    void RefreshPageElement(int32_t index) override { refreshed.push_back(index); }

    // Lays out `count` pages of one size, one or two columns, on a strip 1000 DIP wide (gap 10).
    void LayOut(int32_t count, Lirvo::LayoutSize size, int32_t columns = 1)
    {
        layout.ColumnCount(columns);
        layout.PageSizes(std::make_shared<const std::vector<Lirvo::LayoutSize>>(size_t(count), size));
        layout.MeasureOverride({1000, std::numeric_limits<float>::infinity()}, {}, count);
    }

    // Lays out a tab's pages as the page view does: points x 4/3, swapped for 90 and 270 degrees.
    void Bind(const Lirvo::PdfTabInfo& tab, float width = 4000)
    {
        const int32_t r = Lirvo::NormalizeRotation(tab.rotation);
        auto sizes = std::make_shared<std::vector<Lirvo::LayoutSize>>();
        for (const Lirvo::PageRecord& page : tab.pages) {
            const double dx = std::fabs(page.bounds.x1 - page.bounds.x0) * (4.0 / 3.0);
            const double dy = std::fabs(page.bounds.y1 - page.bounds.y0) * (4.0 / 3.0);
            const bool swap = r == 90 || r == 270;
            sizes->push_back({float(std::max(swap ? dy : dx, 1.0)), float(std::max(swap ? dx : dy, 1.0))});
        }
        layoutRotation = r;
        layout.PageSizes(std::move(sizes));
        layout.MeasureOverride({width, 0}, {}, int32_t(tab.pages.size()));
        shown = &tab;
    }
};

// A tab over the PDF at `path`, `pages` pages of `bounds`, opened with `ctx`; its page records are
// filled in directly, as a finished page-geometry load would.
inline std::shared_ptr<Lirvo::PdfTabInfo> OpenTab(fz_context* ctx, const std::string& path, int32_t pages,
                                                  fz_rect bounds)
{
    auto tab = std::make_shared<Lirvo::PdfTabInfo>(ctx, path);
    tab->documentId = 7;
    tab->pageCount = pages;
    tab->pageBounds.assign(size_t(pages), bounds);
    tab->pages.resize(size_t(pages));
    for (Lirvo::PageRecord& page : tab->pages)
        page.bounds = bounds;
    return tab;
}

// A tab over a real generated PDF opened with the base context (OpenTab).
struct TabFixture {
    QTemporaryDir dir;
    Lirvo::MuPdfBaseContext mu;
    std::shared_ptr<Lirvo::PdfTabInfo> tab;

    // Every page is red, edge to edge.
    explicit TabFixture(int32_t pages = 6, fz_rect bounds = {0, 0, 612, 792})
    {
        const std::string path = dir.filePath("doc.pdf").toStdString();
        WritePdf(path, std::vector<FixturePage>(size_t(pages), FixturePage{bounds, 0, SolidFill(bounds, 1, 0, 0)}));
        tab = OpenTab(mu.context(), path, pages, bounds);
    }
    ~TabFixture() { tab.reset(); } // every document goes before the context
};

} // namespace LirvoTest
