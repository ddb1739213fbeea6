/*
 * Shows only the items whose layout frames meet the visible bounds, using cells from the data
 * source that are recycled into per-identifier queues when they scroll off. ensureLayout caches
 * the flow layout's result until it is invalidated or the cross-scroll extent changes. tile, run
 * from layoutSubviews, diffs the wanted index paths against visible_ and keeps selection and
 * highlight on the cells. Selection lives in selected_ and highlighted_ by index path, so it
 * survives recycling, and taps and tracking update both the sets and any visible cell.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/foundation/Check.h"

namespace platform::ui {

CollectionView::CollectionView() : CollectionView(Rect{}, nullptr) {}

// A null layout is replaced by a default flow layout, so layout_ is never null.
CollectionView::CollectionView(Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : CollectionViewFlowLayout::create()) {}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    layout_ = layout ? std::move(layout) : CollectionViewFlowLayout::create();
    invalidateLayout();
}

void CollectionView::setDataSource(CollectionViewDataSource* ds) {
    dataSource_ = ds;
    invalidateLayout();
}

void CollectionView::setDelegate(CollectionViewDelegate* d) {
    cvDelegate_ = d;
    // The same object also gets the scroll view's delegate callbacks.
    ScrollView::setDelegate(d);
    invalidateLayout();
}

void CollectionView::registerCellFactory(const std::string& identifier, CellFactory factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell>
CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier, IndexPath p) {
    std::shared_ptr<CollectionViewCell> cell;
    // Indexing creates an empty queue for an identifier on first use.
    auto& queue = reuse_[identifier];
    if (!queue.empty()) {
        // Last in, first out. Only a queued cell gets prepareForReuse, and a new cell is stamped
        // with the identifier recycle later files it under.
        cell = std::move(queue.back());
        queue.pop_back();
        cell->prepareForReuse();
    } else {
        // An empty registered std::function is treated like no factory, giving a plain cell.
        if (auto it = factories_.find(identifier); it != factories_.end() && it->second) cell = it->second();
        if (!cell) cell = View::make<CollectionViewCell>();
        cell->reuseIdentifier_ = identifier;
    }
    // The cell has its item's size before the data source fills it.
    ensureLayout();
    cell->setFrame(layout_->frameForItem(p));
    cell->layoutSubviews();
    return cell;
}

void CollectionView::invalidateLayout() {
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::ensureLayout() {
    // The cached layout holds while the extent across the scroll direction is unchanged: height
    // for horizontal scrolling, width for vertical. The initial -1 never matches real bounds.
    bool horizontal = layout_->scrollDirection() == CollectionViewScrollDirection::Horizontal;
    double extent = horizontal ? bounds().height() : bounds().width();
    if (layoutValid_ && extent == layoutExtent_) return;
    layoutValid_ = true;
    layoutExtent_ = extent;
    layout_->prepareLayout(*this);
    setContentSize(layout_->collectionViewContentSize());
}

int CollectionView::numberOfSections() {
    ensureLayout();
    return static_cast<int>(layout_->result().sections.size());
}

int CollectionView::numberOfItemsInSection(int section) {
    ensureLayout();
    const auto& sections = layout_->result().sections;
    // Out-of-range sections give 0, so callers such as scrollToItemAtIndexPath can use it as a
    // bounds check.
    if (section < 0 || section >= static_cast<int>(sections.size())) return 0;
    return static_cast<int>(sections[section].items.size());
}

Rect CollectionView::frameForItemAtIndexPath(IndexPath p) {
    ensureLayout();
    return layout_->frameForItem(p);
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
    ensureLayout();
    // A near-zero rect narrows the candidates, then the exact frame test picks the first hit in
    // the layout's order.
    for (auto ip : layout_->indexPathsForItemsInRect({p.x, p.y, 1e-9, 1e-9}))
        if (layout_->frameForItem(ip).contains(p)) return ip;
    return std::nullopt;
}

void CollectionView::recycle(const std::shared_ptr<CollectionViewCell>& cell) {
    // This does not touch visible_; each caller erases the entry itself.
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    reuse_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::recycleAll() {
    for (auto& [p, cell] : visible_)
        recycle(cell);
    visible_.clear();
}

std::shared_ptr<CollectionViewCell> CollectionView::visibleCell(IndexPath p) const {
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second;
}

void CollectionView::tile() {
    // Adding subviews, laying out cells and the delegate's willDisplay can trigger layout again;
    // the flag makes such nested calls return at once.
    if (tiling_) return;
    tiling_ = true;
    ensureLayout();
    Rect b = bounds();
    // Empty bounds want nothing, so every visible cell is recycled.
    auto wanted = b.isEmpty() ? std::vector<IndexPath>{} : layout_->indexPathsForItemsInRect(b);
    std::set<IndexPath> keep(wanted.begin(), wanted.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (keep.count(it->first)) {
            ++it;
            continue;
        }
        recycle(it->second);
        it = visible_.erase(it);
    }
    for (auto p : wanted) {
        auto cell = visibleCell(p);
        bool fresh = !cell;
        // Only paths without a visible cell ask the data source. Cells already on screen just get
        // their frame and layout refreshed.
        if (fresh && dataSource_) cell = dataSource_->collectionViewCellForItemAtIndexPath(*this, p);
        // A null cell is not recorded, so the data source is asked again on the next tile.
        if (!cell) continue;
        cell->setFrame(layout_->frameForItem(p));
        if (fresh) {
            // Selection and highlight come from the index-path sets, since a reused cell may still
            // hold another item's flags.
            cell->setSelected(selected_.count(p) > 0);
            cell->setHighlighted(highlighted_ == p);
            if (cell->superview() != this) addSubview(cell);
            visible_[p] = cell;
            if (cvDelegate_) cvDelegate_->collectionViewWillDisplayCell(*this, *cell, p);
        }
        cell->layoutSubviews();
    }
    // Run after adding cells so the scroll indicators stay above them.
    keepIndicatorsInFront();
    tiling_ = false;
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    tile();
}

void CollectionView::reloadData() {
    TAVEX_CHECK_MAIN_THREAD();
    recycleAll();
    selected_.clear();
    highlighted_.reset();
    layoutValid_ = false;
    ensureLayout();
    // Example: a maximum y of 200 and an offset of 350 gives 200. The offset is only pulled back,
    // never pushed forward, and is left alone while the user drags.
    Point o = contentOffset(), hi = maxContentOffset();
    if (!isDragging() && (o.y > hi.y || o.x > hi.x))
        setContentOffset({std::min(o.x, hi.x), std::min(o.y, hi.y)});
    tile();
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
    for (auto p : paths) {
        if (auto cell = visibleCell(p)) {
            recycle(cell);
            visible_.erase(p);
        }
    }
    // Selection for the reloaded items is kept, unlike reloadSections.
    layoutValid_ = false;
    tile();
}

void CollectionView::reloadSections(const std::vector<int>& sections) {
    std::set<int> which(sections.begin(), sections.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (!which.count(it->first.section)) {
            ++it;
            continue;
        }
        recycle(it->second);
        it = visible_.erase(it);
    }
    // Selection in the reloaded sections is dropped. The highlight is left as it was.
    std::erase_if(selected_, [&](IndexPath p) { return which.count(p.section) > 0; });
    layoutValid_ = false;
    tile();
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItemAtIndexPath(IndexPath p) {
    // A pending layout runs first, so the answer reflects the current bounds.
    layoutIfNeeded();
    return visibleCell(p);
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) {
    layoutIfNeeded();
    return indexPathOf(visible_, cell);
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    layoutIfNeeded();
    return cellsOf(visible_);
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    layoutIfNeeded();
    return indexPathsOf(visible_);
}

void CollectionView::scrollToItemAtIndexPath(IndexPath p, CollectionViewScrollPosition pos, bool animated) {
    ensureLayout();
    // A section out of range reports 0 items, so it returns here too.
    if (p.row < 0 || p.row >= numberOfItemsInSection(p.section)) return;
    Rect f = layout_->frameForItem(p);
    EdgeInsets in = contentInset();
    double visW = bounds().width() - in.left - in.right;
    double visH = bounds().height() - in.top - in.bottom;
    Point o = contentOffset();
    switch (pos) {
    case CollectionViewScrollPosition::None:
        return scrollRectToVisible(f, animated);
    case CollectionViewScrollPosition::Top:
        // Example: an item at minY 300 with a top inset of 20 gives an offset y of 280. Vertical
        // positions change only y and horizontal ones only x.
        o.y = f.minY() - in.top;
        break;
    case CollectionViewScrollPosition::CenteredVertically:
        o.y = f.midY() - visH / 2 - in.top;
        break;
    case CollectionViewScrollPosition::Bottom:
        o.y = f.maxY() - visH - in.top;
        break;
    case CollectionViewScrollPosition::Left:
        o.x = f.minX() - in.left;
        break;
    case CollectionViewScrollPosition::CenteredHorizontally:
        o.x = f.midX() - visW / 2 - in.left;
        break;
    case CollectionViewScrollPosition::Right:
        o.x = f.maxX() - visW - in.left;
        break;
    }
    Point lo = minContentOffset(), hi = maxContentOffset();
    // The target is clamped into the scrollable range, so an item near either end scrolls only as
    // far as content allows.
    setContentOffset({std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)}, animated);
}

void CollectionView::selectItemAtIndexPath(std::optional<IndexPath> p, bool animated,
                                           CollectionViewScrollPosition pos) {
    // Single selection, or a nullopt, clears all earlier selection first; std::exchange empties
    // the set before the old paths are walked. No delegate calls are made here.
    if (!allowsMultipleSelection_ || !p) {
        for (auto old : std::exchange(selected_, {}))
            if (auto cell = visibleCell(old)) cell->setSelected(false);
    }
    if (!p) return;
    selected_.insert(*p);
    if (auto cell = visibleCell(*p)) cell->setSelected(true);
    if (pos != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(*p, pos, animated);
}

// The animation flag is ignored.
void CollectionView::deselectItemAtIndexPath(IndexPath p, bool) {
    selected_.erase(p);
    if (auto cell = visibleCell(p)) cell->setSelected(false);
}

void CollectionView::trackingBegan(Point p) {
    if (!allowsSelection_) return;
    auto item = indexPathForItemAtPoint(p);
    if (!item) return;
    // No highlight when selection is off, there is no item under the point, or the delegate
    // declines.
    if (cvDelegate_ && !cvDelegate_->collectionViewShouldHighlightItemAtIndexPath(*this, *item)) return;
    highlighted_ = item;
    if (auto cell = visibleCell(*item)) cell->setHighlighted(true);
}

void CollectionView::trackingEnded() {
    if (!highlighted_) return;
    if (auto cell = visibleCell(*highlighted_)) cell->setHighlighted(false);
    highlighted_.reset();
}

void CollectionView::handleTap(Point p, const Touch& t) {
    // A tap claimed by a deferred control never selects an item.
    if (forwardTapToDeferredControl(t)) return;
    if (!allowsSelection_) return;
    auto item = indexPathForItemAtPoint(p);
    if (!item) return;
    if (cvDelegate_ && !cvDelegate_->collectionViewShouldSelectItemAtIndexPath(*this, *item)) return;
    // In multiple selection, a tap on a selected item toggles it off and reports only the
    // deselection.
    if (allowsMultipleSelection_ && selected_.count(*item)) {
        deselectItemAtIndexPath(*item, false);
        if (cvDelegate_) cvDelegate_->collectionViewDidDeselectItemAtIndexPath(*this, *item);
        return;
    }
    if (!allowsMultipleSelection_) {
        // A tap on the selected item selects it again (and says so).
        for (auto old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
            if (old == *item) continue;
            deselectItemAtIndexPath(old, false);
            if (cvDelegate_) cvDelegate_->collectionViewDidDeselectItemAtIndexPath(*this, old);
        }
    }
    selected_.insert(*item);
    if (auto cell = visibleCell(*item)) cell->setSelected(true);
    if (cvDelegate_) cvDelegate_->collectionViewDidSelectItemAtIndexPath(*this, *item);
}

} // namespace platform::ui
