/*
 * Tests the flow layout on its own and then a collection view over a 300-point view. The layout
 * tests give `CollectionViewFlowLayout` a width, or a height when scrolling sideways, plus item
 * counts, and check the exact frames and content size it returns. The view tests route every
 * count, cell, size, spacing and selection through one `Grid`, which acts as both data source and
 * delegate. The fixture registers the "Cell" class and sets both roles before `reloadData`. Later
 * tests then scroll, tap, drag and reload, and compare the result with what `Grid` recorded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Touches.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "support/ManualClock.h"

using namespace platform::ui;
using uitest::drag;
using uitest::tap;

namespace {

// Lays out a single section holding `items` items across `width`, the extent that lines fill.
CollectionViewFlowLayout::Result flow(CollectionViewFlowLayout& layout, double width, int items) {
    CollectionViewFlowLayout::Input in;
    in.extent = width;
    in.itemCounts = {items};
    return layout.layout(in);
}

TEST(CollectionViewFlowLayoutTest, FourColumnsFillThePhoneWidthExactly) {
    // 320 wide: (320 - 15 * 3 - 30) / 4 = 61.25 per item; the four fill the line to the last point.
    auto layout = CollectionViewFlowLayout::create();
    layout->setItemSize({61.25, 38});
    layout->setSectionInset({8, 15, 15, 15});
    layout->setMinimumInteritemSpacing(15);
    layout->setMinimumLineSpacing(12);
    auto r = flow(*layout, 320, 10);
    const auto& f = r.sections[0].items;
    EXPECT_EQ(f[0], (Rect{15, 8, 61.25, 38}));
    EXPECT_DOUBLE_EQ(f[3].x(), 243.75);
    EXPECT_DOUBLE_EQ(f[3].maxX(), 305);
    // Row two starts at 8 + 38 + 12 = 58, so line spacing is added after the 38-point row, not
    // after the top inset.
    EXPECT_EQ(f[4], (Rect{15, 58, 61.25, 38}));
    // Item 9 is the second item of the third line: x = 15 + 61.25 + 15, y = 8 + 2 * (38 + 12).
    EXPECT_EQ(f[9], (Rect{91.25, 108, 61.25, 38}));
    EXPECT_EQ(r.contentSize, (Size{320, 8 + 3 * 38 + 2 * 12 + 15}));
}

// Full lines spread the leftover width evenly between items. A short last line keeps only the
// minimum spacing.
TEST(CollectionViewFlowLayoutTest, ItemsPerLineAndSpacing) {
    struct Case {
        double width, itemW, inset, gap;
        int items, perLine;
        double secondX;    // x of the second item of the first line
        double lastLineX2; // x of the second item of the last line (minimum spacing)
    } cases[] = {
        // Three a row: 320 - 2 * 10 = 300 for 3 * 90 = 270: 15 of spacing instead of the minimum 5.
        {320, 90, 10, 5, 8, 3, 10 + 90 + 15, 10 + 90 + 5},
        // Five a row on a tablet: 748 for 5 * 130 = 650 plus at least 4 * 10; six would need 830.
        {768, 130, 10, 10, 12, 5, 10 + 130 + 24.5, 10 + 130 + 10},
    };
    for (const auto& c : cases) {
        auto layout = CollectionViewFlowLayout::create();
        layout->setItemSize({c.itemW, 50});
        layout->setSectionInset({0, c.inset, 0, c.inset});
        layout->setMinimumInteritemSpacing(c.gap);
        layout->setMinimumLineSpacing(4);
        auto r = flow(*layout, c.width, c.items);
        const auto& f = r.sections[0].items;
        // This is ceiling division. Eight items at three a row give three lines, and the last
        // holds items 6 and 7.
        int lines = (c.items + c.perLine - 1) / c.perLine;
        EXPECT_EQ(f[c.perLine - 1].y(), 0) << c.width;
        EXPECT_EQ(f[c.perLine].y(), 54) << c.width;
        EXPECT_DOUBLE_EQ(f[1].x(), c.secondX) << c.width;
        EXPECT_DOUBLE_EQ(f[c.perLine - 1].maxX(), c.width - c.inset) << c.width; // full lines are spread
        int lastLineStart = (lines - 1) * c.perLine;
        EXPECT_DOUBLE_EQ(f[lastLineStart + 1].x(), c.lastLineX2) << c.width;
        EXPECT_EQ(r.contentSize.height, lines * 50 + (lines - 1) * 4) << c.width;
    }
}

TEST(CollectionViewFlowLayoutTest, SectionsHeadersOversizedItemsAndHorizontal) {
    auto layout = CollectionViewFlowLayout::create();
    layout->setItemSize({400, 30}); // wider than the view: one a line
    layout->setMinimumLineSpacing(0);
    layout->setHeaderReferenceSize({0, 20});
    CollectionViewFlowLayout::Input in;
    in.extent = 320;
    in.itemCounts = {2, 0, 1};
    auto r = layout->layout(in);
    // Items too wide for the view still get a line each. The first sits under the 20-point header
    // at y 20, and the second at 50.
    EXPECT_EQ(r.sections[0].items[1].y(), 20 + 30);
    // Section 0 ends at 80. The empty section 1 still gets its header at 80 and takes 20 points.
    EXPECT_EQ(r.sections[1].header.y(), 80);
    EXPECT_EQ(r.sections[2].items[0].y(), 80 + 20 + 20);
    EXPECT_EQ(r.contentSize.height, 150);

    // Scrolling sideways, lines run down and follow each other to the right.
    auto side = CollectionViewFlowLayout::create();
    side->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    side->setItemSize({50, 40});
    side->setMinimumInteritemSpacing(0);
    side->setMinimumLineSpacing(10);
    // Two 40-point items fit in 100. Five items make three columns at x 0, 60 and 120, so the
    // content is 120 + 50 = 170 wide.
    auto h = flow(*side, 100, 5);                             // extent is the height: two items a column
    EXPECT_EQ(h.sections[0].items[1], (Rect{0, 60, 50, 40})); // spread down the full column
    EXPECT_EQ(h.sections[0].items[2], (Rect{60, 0, 50, 40}));
    EXPECT_EQ(h.contentSize, (Size{170, 100}));
}

// Counts, sizes and spacings all come from here, and selections are recorded here.
struct Grid : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    int count = 30;
    // Counts only the cells with no tagged label yet, that is, freshly made cells. A reused cell
    // already carries its label and skips this branch.
    int made = 0;
    std::vector<int> selected;
    std::vector<Size> sizes;
    int numberOfSectionsInCollectionView(CollectionView&) override { return 1; }
    int collectionViewNumberOfItemsInSection(CollectionView&, int) override { return count; }
    std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView& cv,
                                                                             IndexPath p) override {
        auto cell = cv.dequeueReusableCellWithReuseIdentifier("Cell", p);
        auto label = std::dynamic_pointer_cast<Label>(cell->viewWithTag(1));
        if (!label) {
            ++made;
            label = View::make<Label>();
            label->setTag(1);
            cell->addSubview(label);
        }
        label->setText(std::to_string(p.item()));
        sizes.push_back(cell->bounds().size); // what a cell knows of itself while being filled
        return cell;
    }
    std::optional<Size> collectionViewLayoutSizeForItemAtIndexPath(CollectionView& cv,
                                                                   CollectionViewFlowLayout&,
                                                                   IndexPath) override {
        // In a 300-point view each square is 99.4. Three of them take 298.2, which leaves 1.8 to
        // spread as two gaps of 0.9 with the zero minimum spacing.
        return Size{cv.bounds().width() / 3 - 0.6, cv.bounds().width() / 3 - 0.6};
    }
    std::optional<double>
    collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&,
                                                                 int) override {
        return 0.0;
    }
    std::optional<double> collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CollectionView&,
                                                                                  CollectionViewFlowLayout&,
                                                                                  int) override {
        return 0.6;
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, IndexPath p) override {
        selected.push_back(p.item());
    }
};

class CollectionViewTest : public support::ManualClockTest {
  protected:
    void SetUp() override {
        window = uitest::makeWindow();
        cv = View::make<CollectionView>(Rect{0, 0, 300, 300}, CollectionViewFlowLayout::create());
        cv->registerClass("Cell");
        cv->setDataSource(&grid);
        cv->setDelegate(&grid);
        window->addSubview(cv);
        cv->reloadData();
    }
    // Assumes every cell went through `collectionViewCellForItemAtIndexPath`, so the view tagged 1
    // is a `Label`.
    static std::string text(const std::shared_ptr<CollectionViewCell>& c) {
        return std::static_pointer_cast<Label>(c->viewWithTag(1))->text();
    }
    // Declared before `cv`, so `cv`, which holds a raw pointer to it as data source and delegate,
    // is destroyed first.
    Grid grid;
    std::shared_ptr<Window> window;
    std::shared_ptr<CollectionView> cv;
};

TEST_F(CollectionViewTest, DelegateSizesGiveThreeSquaresARowAndOnlyVisibleCells) {
    // Item 4 is row 1, column 1. x is one square plus one 0.9 gap, and y is one square plus the
    // 0.6 line spacing.
    EXPECT_DOUBLE_EQ(cv->frameForItemAtIndexPath({0, 4}).x(), 99.4 + 0.9);
    EXPECT_DOUBLE_EQ(cv->frameForItemAtIndexPath({0, 4}).y(), 99.4 + 0.6);
    // Thirty items at three a row make ten rows and nine line gaps.
    EXPECT_DOUBLE_EQ(cv->contentSize().height, 10 * 99.4 + 9 * 0.6);
    EXPECT_EQ(cv->visibleCells().size(), 9u); // three rows of three in 300 points
    EXPECT_EQ(text(cv->cellForItemAtIndexPath({0, 8})), "8");
    ASSERT_FALSE(grid.sizes.empty());
    for (auto s : grid.sizes)
        EXPECT_DOUBLE_EQ(s.width, 99.4);
}

TEST_F(CollectionViewTest, ScrolledOffCellsComeBackForNewItems) {
    auto first = cv->cellForItemAtIndexPath({0, 0});
    cv->setContentOffset({0, 600});
    cv->layoutIfNeeded();
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 0}), nullptr);
    auto at = cv->indexPathForCell(*first);
    ASSERT_TRUE(at);
    EXPECT_EQ(text(first), std::to_string(at->item()));
    // Scrolling 600 points down replaces the visible rows. Those cells must be reused for the new
    // items instead of being made afresh.
    EXPECT_LE(grid.made, 12);
}

TEST_F(CollectionViewTest, TapSelectsAgainAndDragDoesNot) {
    tap(*window, {150, 150});
    tap(*window, {150, 150});
    tap(*window, {20, 250});
    // (150,150) falls in row 1, column 1, which is item 4. (20,250) falls in row 2, column 0,
    // which is item 6. Tapping an already selected item still reports it again.
    EXPECT_EQ(grid.selected, (std::vector<int>{4, 4, 6}));
    EXPECT_TRUE(cv->cellForItemAtIndexPath({0, 6})->isSelected());
    EXPECT_FALSE(cv->cellForItemAtIndexPath({0, 4})->isSelected());
    drag(*window, {150, 250}, {150, 50});
    EXPECT_EQ(grid.selected.size(), 3u);
    // The 200-point upward drag scrolls by that amount and selects nothing.
    EXPECT_EQ(cv->contentOffset().y, 200);
}

TEST_F(CollectionViewTest, ScrollToItemMakesItVisible) {
    cv->scrollToItemAtIndexPath({0, 20}, CollectionViewScrollPosition::None, false);
    Rect f = cv->frameForItemAtIndexPath({0, 20});
    // With `None`, an item below the view is scrolled only far enough that its bottom edge meets
    // the view's bottom edge.
    EXPECT_DOUBLE_EQ(cv->contentOffset().y, f.maxY() - 300);
    cv->scrollToItemAtIndexPath({0, 3}, CollectionViewScrollPosition::Top, true);
    // The animated scroll lands only once the manual clock has passed the animation's duration.
    clock.advance(ScrollView::kScrollAnimationDuration);
    EXPECT_DOUBLE_EQ(cv->contentOffset().y, cv->frameForItemAtIndexPath({0, 3}).y());
    cv->scrollToItemAtIndexPath({0, 29}, CollectionViewScrollPosition::Top, false);
    // Item 29 is in the last row. Its top cannot reach the top of the view, so the offset is
    // clamped to the largest one allowed.
    EXPECT_DOUBLE_EQ(cv->contentOffset().y, cv->contentSize().height - 300);
    cv->scrollToItemAtIndexPath({0, 99}, CollectionViewScrollPosition::Top, false); // no such item
    // An index past the last item leaves the offset where it was.
    EXPECT_DOUBLE_EQ(cv->contentOffset().y, cv->contentSize().height - 300);
}

TEST_F(CollectionViewTest, ReloadFollowsTheDataSource) {
    grid.count = 2;
    cv->setContentOffset({0, 600});
    cv->reloadData();
    // Two items fit well inside 300 points, so reloading pulls the 600-point offset back to 0.
    EXPECT_EQ(cv->contentOffset().y, 0);
    EXPECT_EQ(cv->visibleCells().size(), 2u);
    EXPECT_EQ(cv->numberOfItemsInSection(0), 2);
}

} // namespace
