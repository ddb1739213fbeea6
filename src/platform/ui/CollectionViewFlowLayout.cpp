/*
 * Lays out collection view items in sections of greedy lines. It works only in vertical terms and
 * flips sizes, insets and finished frames for horizontal scrolling. Each section stacks a header,
 * the top inset, lines of items, the bottom inset and a footer. prepareLayout gathers counts and
 * per-item or per-section values from the data source and delegate and stores the result.
 * frameForItem and indexPathsForItemsInRect then answer from that stored pass, so they reflect
 * only the last prepareLayout call.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>

#include "platform/ui/CollectionView.h"

namespace platform::ui {

namespace {
// Sizes that add up to exactly the available width must fit despite rounding.
constexpr double kFitTolerance = 1e-6;

// The layout works as if scrolling vertically; a horizontal layout is its mirror image.
Size flip(Size s) {
    return {s.height, s.width};
}
Rect flip(Rect r) {
    // Swaps x with y and width with height, so applying it twice gives back the original
    // rectangle.
    return {r.y(), r.x(), r.height(), r.width()};
}
EdgeInsets flip(EdgeInsets i) {
    // Top trades with left and bottom with right, turning horizontal insets into the vertical ones
    // the layout works with.
    return {i.left, i.top, i.right, i.bottom};
}
} // namespace

CollectionViewFlowLayout::Result CollectionViewFlowLayout::layout(const Input& in) const {
    const bool horizontal = direction_ == CollectionViewScrollDirection::Horizontal;
    // Per-item and per-section callbacks win over the properties; every value is flipped before
    // use when scrolling horizontally.
    auto size = [&](IndexPath p) {
        Size s = in.itemSize ? in.itemSize(p) : itemSize_;
        return horizontal ? flip(s) : s;
    };
    auto inset = [&](int s) {
        EdgeInsets i = in.inset ? in.inset(s) : sectionInset_;
        return horizontal ? flip(i) : i;
    };
    // Only the scrolling-direction side of the header and footer sizes is used; they always span
    // the full extent across.
    double headerH = horizontal ? headerSize_.width : headerSize_.height;
    double footerH = horizontal ? footerSize_.width : footerSize_.height;
    const double width = in.extent;

    Result out;
    double y = 0;
    for (int s = 0; s < static_cast<int>(in.itemCounts.size()); ++s) {
        SectionFrames sec;
        sec.header = {0, y, width, headerH};
        y += headerH;
        EdgeInsets ins = inset(s);
        double line = in.lineSpacing ? in.lineSpacing(s) : lineSpacing_;
        double gap = in.interitemSpacing ? in.interitemSpacing(s) : interitemSpacing_;
        double available = width - ins.left - ins.right;
        y += ins.top;
        // Negative counts become empty sections, which still get a header, insets and a footer.
        int count = std::max(0, in.itemCounts[s]);
        std::vector<Size> sizes;
        for (int i = 0; i < count; ++i)
            sizes.push_back(size({s, i}));
        sec.items.resize(count);
        int first = 0;
        bool anyLine = false;
        while (first < count) {
            // Greedy: as many items as fit; an item wider than the line still gets a line alone.
            int last = first;
            double used = sizes[first].width;
            // Example: available 300, items 90 wide, gap 10: 90+10+90+10+90 = 290 fits, and a
            // fourth item would need 390, so three items share the line.
            while (last + 1 < count && used + gap + sizes[last + 1].width <= available + kFitTolerance)
                used += gap + sizes[++last].width;
            int n = last - first + 1;
            bool finalLine = last + 1 == count;
            double spacing = gap;
            // Leftover width is spread between the items of a full line: with the numbers above,
            // spacing is 10 + 10/2 = 15, giving x = 0, 105, 210 and a right edge at 300. A single
            // item or the section's last line keeps the plain gap.
            if (n > 1 && !finalLine) spacing = gap + (available - used) / (n - 1);
            double lineHeight = 0;
            for (int i = first; i <= last; ++i)
                lineHeight = std::max(lineHeight, sizes[i].height);
            double x = ins.left;
            for (int i = first; i <= last; ++i) {
                // Items shorter than the line's tallest are centred vertically within the line.
                sec.items[i] = {x, y + (lineHeight - sizes[i].height) / 2, sizes[i].width, sizes[i].height};
                x += sizes[i].width + spacing;
            }
            y += lineHeight + line;
            anyLine = true;
            first = last + 1;
        }
        // Takes back the line spacing added after the last line; an empty section adds none.
        if (anyLine) y -= line;
        y += ins.bottom;
        sec.footer = {0, y, width, footerH};
        y += footerH;
        out.sections.push_back(std::move(sec));
    }
    out.contentSize = {width, y};
    if (horizontal) {
        for (auto& sec : out.sections) {
            sec.header = flip(sec.header);
            sec.footer = flip(sec.footer);
            for (auto& r : sec.items)
                r = flip(r);
        }
        // The content size was built as {extent, total length}, so the flip makes the length the
        // width.
        out.contentSize = flip(out.contentSize);
    }
    return out;
}

void CollectionViewFlowLayout::prepareLayout(CollectionView& cv) {
    Input in;
    bool horizontal = direction_ == CollectionViewScrollDirection::Horizontal;
    in.extent = horizontal ? cv.bounds().height() : cv.bounds().width();
    // Without a data source there are no sections; a negative section count is treated as zero.
    int sections = cv.dataSource() ? std::max(0, cv.dataSource()->numberOfSectionsInCollectionView(cv)) : 0;
    for (int s = 0; s < sections; ++s)
        in.itemCounts.push_back(cv.dataSource()->collectionViewNumberOfItemsInSection(cv, s));
    // Only a delegate that derives from the flow-layout delegate supplies values; otherwise the
    // properties are used. Any answer left empty also falls back to the matching property.
    if (auto* d = dynamic_cast<CollectionViewDelegateFlowLayout*>(cv.delegate())) {
        // The callbacks hold cv by reference, but they are called only inside the layout call
        // below, while the local Input still exists.
        in.itemSize = [this, d, &cv](IndexPath p) {
            return d->collectionViewLayoutSizeForItemAtIndexPath(cv, *this, p).value_or(itemSize_);
        };
        in.inset = [this, d, &cv](int s) {
            return d->collectionViewLayoutInsetForSectionAtIndex(cv, *this, s).value_or(sectionInset_);
        };
        in.lineSpacing = [this, d, &cv](int s) {
            return d->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(cv, *this, s)
                .value_or(lineSpacing_);
        };
        in.interitemSpacing = [this, d, &cv](int s) {
            return d->collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(cv, *this, s)
                .value_or(interitemSpacing_);
        };
    }
    result_ = layout(in);
}

Rect CollectionViewFlowLayout::frameForItem(IndexPath p) const {
    // Any section or row outside the last pass gives an empty zero rectangle.
    if (p.section < 0 || p.section >= static_cast<int>(result_.sections.size())) return {};
    const auto& items = result_.sections[p.section].items;
    if (p.row < 0 || p.row >= static_cast<int>(items.size())) return {};
    return items[p.row];
}

std::vector<IndexPath> CollectionViewFlowLayout::indexPathsForItemsInRect(Rect r) const {
    std::vector<IndexPath> out;
    for (int s = 0; s < static_cast<int>(result_.sections.size()); ++s) {
        const auto& items = result_.sections[s].items;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const Rect& f = items[i];
            // Strict comparisons: a frame that only touches the rectangle's edge does not count.
            // Every item of every section is checked.
            if (f.maxX() > r.minX() && f.minX() < r.maxX() && f.maxY() > r.minY() && f.minY() < r.maxY())
                out.push_back({s, i});
        }
    }
    return out;
}

} // namespace platform::ui
