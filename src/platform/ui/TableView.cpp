/*
 * Turns a data source's sections and rows into cached geometry (header, row and footer positions
 * per section), then tiles: only the rows inside the bounds get cells, and cells leaving view go
 * into per-identifier reuse pools. Setters only invalidate the geometry; ensureGeometry rebuilds
 * it lazily on the next query or layout. Section header and footer views come from the delegate or
 * from title labels, and plain tables pin headers while their section scrolls. Row and section
 * changes are queued and applied together at the outermost endUpdates, mapping old index paths to
 * new ones, or replaced by a full reload when the counts don't add up. Touch handling covers
 * highlighting, taps that select or edit, and a sideways swipe that reveals a row's delete button.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/foundation/Check.h"
#include "platform/foundation/Clock.h"

namespace platform::ui {

namespace {
const Color kPlainHeaderBackground = Color::rgb255(247, 247, 247);
const Color kGroupedBackground = Color::rgb255(239, 239, 244);
const Color kGroupedHeaderText = Color::rgb255(109, 109, 114);
// Points of sideways travel before a move counts as a swipe rather than a tap or scroll.
constexpr double kSwipeThreshold = 12;
// A swipe let go faster than this (points per second) opens or closes the delete button by its
// direction, wherever the row is.
constexpr double kSwipeFlickSpeed = 400;
// A finger that lifts where it last moved keeps the speed it had, unless it rested this long.
constexpr double kSwipeRestTime = 0.1;
const Font kGroupedTitleFont = Font::systemFontOfSize(13);
// Added to the measured height of a grouped title.
constexpr double kGroupedTitlePadding = 8;

// The view of a section title: the title inset from the edges.
class TableViewSectionTitleView : public View {
  public:
    std::string className() const override { return "TableViewSectionTitleView"; }
    // Each subview spans the full height and the width minus TableViewCell::kHorizontalMargin on
    // both sides, clamped at zero.
    void layoutSubviews() override {
        View::layoutSubviews();
        Rect b = bounds();
        double m = TableViewCell::kHorizontalMargin;
        for (auto& sub : subviews())
            sub->setFrame({m, 0, std::max(0.0, b.width() - 2 * m), b.height()});
    }

  protected:
    TableViewSectionTitleView() = default;
    friend class View;
};

// Where a row that survives a batch update lands: the k-th surviving old index takes the k-th new
// index that is not an inserted one.
std::vector<int> survivorMap(int oldCount, const std::set<int>& removed, int newCount,
                             const std::set<int>& added) {
    // Example: oldCount 4, removed {1}, newCount 5, added {0, 2} gives slots {1, 3, 4} and map
    // 0→1, 1→-1, 2→3, 3→4.
    std::vector<int> slots;
    for (int i = 0; i < newCount; ++i)
        if (!added.count(i)) slots.push_back(i);
    // Negative counts give an empty map; entries stay -1 for removed rows or when slots run out.
    std::vector<int> map(std::max(oldCount, 0), -1);
    size_t k = 0;
    for (int i = 0; i < oldCount; ++i)
        if (!removed.count(i) && k < slots.size()) map[i] = slots[k++];
    return map;
}
} // namespace

TableView::TableView() : TableView(TableViewStyle::Plain) {}

TableView::TableView(TableViewStyle style) : TableView(Rect{}, style) {}

// Grouped tables get their own default header and footer heights; plain ones keep the member
// defaults.
TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setAlwaysBounceVertical(true);
    if (style_ == TableViewStyle::Grouped) {
        setBackgroundColor(kGroupedBackground);
        sectionHeaderHeight_ = kGroupedSectionHeaderHeight;
        sectionFooterHeight_ = kGroupedSectionFooterHeight;
    } else {
        setBackgroundColor(Color::white());
    }
}

TableView::~TableView() = default;

// Only the geometry is redone; cells already shown stay at their paths until the next tile
// recycles them.
void TableView::setDataSource(TableViewDataSource* ds) {
    dataSource_ = ds;
    invalidateGeometry();
}

void TableView::setDelegate(TableViewDelegate* d) {
    tableDelegate_ = d;
    // The same object also receives the scroll view's callbacks.
    ScrollView::setDelegate(d);
    invalidateGeometry();
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    invalidateGeometry();
}

void TableView::setSectionHeaderHeight(double h) {
    sectionHeaderHeight_ = h;
    invalidateGeometry();
}

void TableView::setSectionFooterHeight(double h) {
    sectionFooterHeight_ = h;
    invalidateGeometry();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s) {
    separatorStyle_ = s;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableView::setSeparatorColor(Color c) {
    separatorColor_ = c;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableView::setSeparatorInset(EdgeInsets i) {
    separatorInset_ = i;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    // The old header is detached only if it is still a subview of this table.
    if (tableHeaderView_ && tableHeaderView_->superview() == this) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(v);
    if (tableHeaderView_) {
        // The header keeps its own height and takes the table's width; computeGeometry then starts
        // section 0 below it.
        tableHeaderView_->setFrame({0, 0, contentWidth(), tableHeaderView_->frame().height()});
        addSubview(tableHeaderView_);
    }
    invalidateGeometry();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (tableFooterView_ && tableFooterView_->superview() == this) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(v);
    // Its frame is set later by layoutTableHeaderFooter, at the bottom of the content.
    if (tableFooterView_) addSubview(tableFooterView_);
    invalidateGeometry();
    setNeedsDisplay();
}

void TableView::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 keeps it under everything; cells are inserted at index 1 above it.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableView::setFrame(Rect r) {
    ScrollView::setFrame(r);
    setNeedsLayout();
}

double TableView::contentWidth() const {
    // Content is never wider than the view, so there is no horizontal scrolling.
    return bounds().width();
}

// --- geometry

void TableView::invalidateGeometry() {
    geometryValid_ = false;
    setNeedsLayout();
}

void TableView::ensureGeometry() {
    // computeGeometry calls out to the data source and delegate; inGeometry_ stops their queries
    // back into the table from starting a second rebuild, so they see the partly built sections_.
    if (!geometryValid_ && !inGeometry_) computeGeometry();
}

double TableView::rowHeightFor(IndexPath p) {
    // A delegate height is clamped to at least 0; no answer falls back to rowHeight_.
    if (tableDelegate_)
        if (auto h = tableDelegate_->tableViewHeightForRowAtIndexPath(*this, p)) return std::max(0.0, *h);
    return rowHeight_;
}

std::optional<double> TableView::defaultSupplementaryHeight(int section, bool header) {
    // Only reached from computeGeometry with a data source present.
    auto title = header ? dataSource_->tableViewTitleForHeaderInSection(*this, section)
                        : dataSource_->tableViewTitleForFooterInSection(*this, section);
    if (style_ == TableViewStyle::Grouped) {
        // Groups are always set apart; a title that needs more room gets it.
        double base = header ? sectionHeaderHeight_ : sectionFooterHeight_;
        if (!title || title->empty()) return base;
        double text = TextMeasure::measure(*title, kGroupedTitleFont,
                                           contentWidth() - 2 * TableViewCell::kHorizontalMargin, 0)
                          .height;
        // Example: a title measuring 30 points tall with base 10 gives max(10, 38) = 38.
        return std::max(base, text + kGroupedTitlePadding);
    }
    // A plain table shows a header or footer only where there is a title or a view for it.
    if (title) return header ? sectionHeaderHeight_ : sectionFooterHeight_;
    // Builds and caches the view now, so placeSupplementaries reuses it.
    if (makeSupplementary(section, header)) return header ? sectionHeaderHeight_ : sectionFooterHeight_;
    return 0.0;
}

// Example: a 44-point header view, one section with a 22-point header, two 44-point rows and no
// footer gives headerY 44, rowY {66, 110, 154}, footerY 154 and content height 154.
void TableView::computeGeometry() {
    inGeometry_ = true;
    sections_.clear();
    rowCounts_.clear();
    double y = tableHeaderView_ ? tableHeaderView_->frame().height() : 0;
    int n = dataSource_ ? std::max(0, dataSource_->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < n; ++s) {
        SectionGeometry g;
        std::optional<double> hh, fh;
        if (tableDelegate_) {
            hh = tableDelegate_->tableViewHeightForHeaderInSection(*this, s);
            fh = tableDelegate_->tableViewHeightForFooterInSection(*this, s);
        }
        // defaultSupplementaryHeight returns a value on every path.
        g.headerHeight = std::max(0.0, hh ? *hh : *defaultSupplementaryHeight(s, true));
        g.headerY = y;
        y += g.headerHeight;
        int rows = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, s));
        rowCounts_.push_back(rows);
        // rowY holds rows + 1 boundaries: row r spans rowY[r] to rowY[r + 1], and an empty section
        // has a single entry.
        g.rowY.reserve(rows + 1);
        g.rowY.push_back(y);
        for (int r = 0; r < rows; ++r) {
            y += rowHeightFor({s, r});
            g.rowY.push_back(y);
        }
        g.footerHeight = std::max(0.0, fh ? *fh : *defaultSupplementaryHeight(s, false));
        g.footerY = y;
        y += g.footerHeight;
        sections_.push_back(std::move(g));
    }
    if (tableFooterView_) y += tableFooterView_->frame().height();
    contentHeight_ = y;
    geometryValid_ = true;
    inGeometry_ = false;
    setContentSize({contentWidth(), contentHeight_});
}

int TableView::numberOfSections() {
    ensureGeometry();
    return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    // Boundaries minus one; 0 for out-of-range sections.
    return static_cast<int>(sections_[section].rowY.size()) - 1;
}

Rect TableView::rectForSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    const auto& g = sections_[section];
    // Spans from the top of the header to the bottom of the footer.
    return {0, g.headerY, contentWidth(), g.footerY + g.footerHeight - g.headerY};
}

Rect TableView::rectForHeaderInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    return {0, sections_[section].headerY, contentWidth(), sections_[section].headerHeight};
}

Rect TableView::rectForFooterInSection(int section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    return {0, sections_[section].footerY, contentWidth(), sections_[section].footerHeight};
}

Rect TableView::rectForRowAtIndexPath(IndexPath p) {
    ensureGeometry();
    if (p.section < 0 || p.section >= static_cast<int>(sections_.size())) return {};
    const auto& ys = sections_[p.section].rowY;
    // Needs both boundaries of the row.
    if (p.row < 0 || p.row + 1 >= static_cast<int>(ys.size())) return {};
    return {0, ys[p.row], contentWidth(), ys[p.row + 1] - ys[p.row]};
}

// Points on headers, footers or the table header and footer views return nullopt.
std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensureGeometry();
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& ys = sections_[s].rowY;
        // Skips empty sections and points above the first row or at or past the last boundary.
        if (ys.size() < 2 || p.y < ys.front() || p.y >= ys.back()) continue;
        auto it = std::upper_bound(ys.begin(), ys.end(), p.y);
        // The first boundary greater than y, minus one; with rowY {66, 110, 154}, y = 110 gives
        // row 1, so a shared edge belongs to the lower row.
        return IndexPath{s, static_cast<int>(it - ys.begin()) - 1};
    }
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(Rect r) {
    ensureGeometry();
    std::vector<IndexPath> out;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& ys = sections_[s].rowY;
        if (ys.size() < 2 || ys.back() <= r.minY() || ys.front() >= r.maxY()) continue;
        // With minY 100 and rowY {66, 110, 154}, first is 0, since row 0 still reaches into the
        // rect.
        int first = static_cast<int>(std::upper_bound(ys.begin(), ys.end(), r.minY()) - ys.begin()) - 1;
        for (int row = std::max(first, 0); row + 1 < static_cast<int>(ys.size()) && ys[row] < r.maxY(); ++row)
            if (ys[row + 1] > ys[row] || ys[row] >= r.minY()) out.push_back({s, row});
    }
    return out;
}

void TableView::scrollToRowAtIndexPath(IndexPath p, TableViewScrollPosition pos, bool animated) {
    // Rows that don't exist are ignored.
    if (p.row < 0 || p.row >= numberOfRowsInSection(p.section)) return;
    Rect r = rectForRowAtIndexPath(p);
    EdgeInsets in = contentInset();
    double visible = bounds().height() - in.top - in.bottom;
    double y = contentOffset().y;
    switch (pos) {
    case TableViewScrollPosition::None:
        // None scrolls only as far as needed to show the row.
        return scrollRectToVisible(r, animated);
    case TableViewScrollPosition::Top:
        y = r.minY() - in.top;
        break;
    case TableViewScrollPosition::Middle:
        // Example: a 44-point row at y 220 with 480 points visible and no inset gives 242 - 240 =
        // 2.
        y = r.midY() - visible / 2 - in.top;
        break;
    case TableViewScrollPosition::Bottom:
        y = r.maxY() - visible - in.top;
        break;
    }
    // The offset never leaves the scrollable range, so rows near the ends can't reach the asked
    // position.
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({contentOffset().x, y}, animated);
}

// --- cells

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    // nullptr tells the data source to make a new cell; otherwise the last pooled cell is returned
    // after prepareForReuse.
    auto it = reuse_.find(identifier);
    if (it == reuse_.end() || it->second.empty()) return nullptr;
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    // A cell without a reuse identifier is only removed, never pooled.
    if (!cell) return;
    cell->removeFromSuperview();
    // Selection is not cleared here; configureCell sets it again when the cell is reused.
    cell->setHighlighted(false);
    if (!cell->reuseIdentifier().empty()) reuse_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::recycleAll() {
    for (auto& [p, cell] : visible_)
        recycle(cell);
    visible_.clear();
}

std::shared_ptr<TableViewCell> TableView::visibleCell(IndexPath p) const {
    auto it = visible_.find(p);
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(IndexPath p) {
    // Layout runs first, so the answer reflects pending changes; rows off screen return nullptr.
    layoutIfNeeded();
    return visibleCell(p);
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    layoutIfNeeded();
    return indexPathOf(visible_, cell);
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    layoutIfNeeded();
    return cellsOf(visible_);
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    layoutIfNeeded();
    return indexPathsOf(visible_);
}

std::shared_ptr<View> TableView::headerViewForSection(int section) {
    layoutIfNeeded();
    auto it = supplementaries_.find({section, true});
    return it == supplementaries_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int section) {
    layoutIfNeeded();
    auto it = supplementaries_.find({section, false});
    return it == supplementaries_.end() ? nullptr : it->second;
}

bool TableView::canEditRow(IndexPath p) {
    // A row is editable only if the data source can commit edits and agrees for this row.
    return dataSource_ && dataSource_->implementsCommitEditingStyle() &&
           dataSource_->tableViewCanEditRowAtIndexPath(*this, p);
}

TableViewCellEditingStyle TableView::editingStyleFor(IndexPath p) {
    if (!canEditRow(p)) return TableViewCellEditingStyle::None;
    if (tableDelegate_)
        if (auto s = tableDelegate_->tableViewEditingStyleForRowAtIndexPath(*this, p)) return *s;
    // An editable row without a delegate answer gets Delete.
    return TableViewCellEditingStyle::Delete;
}

// Pushes the table's state for path p onto the cell: separator, selection, highlight, editing and
// delete controls.
void TableView::configureCell(TableViewCell& cell, IndexPath p, bool animated) {
    cell.setSeparator(separatorStyle_ == TableViewCellSeparatorStyle::SingleLine, separatorInset_,
                      separatorColor_);
    cell.setSelected(selected_.count(p) > 0);
    cell.setHighlighted(highlighted_ == p);
    cell.setEditing(editing_);
    bool confirming = confirming_ == p;
    std::string title = TableViewCell::kDeleteTitle;
    // The delegate's button title is asked for only on the row showing the confirmation.
    if (confirming && tableDelegate_)
        if (auto t = tableDelegate_->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, p))
            title = *t;
    // Controls show while editing or on the confirming row; other rows get None.
    auto style = editing_ || confirming ? editingStyleFor(p) : TableViewCellEditingStyle::None;
    std::optional<double> held;
    // Only the row being swiped passes how far its delete button is pulled open; others get
    // nullopt and show their settled state.
    if (swipeRow_ == p) held = swipeReveal_;
    cell.setEditingControls(style, confirming, title, held, animated);
}

void TableView::placeCell(const std::shared_ptr<TableViewCell>& cell, IndexPath p) {
    Rect r = rectForRowAtIndexPath(p);
    cell->setFrame(r);
    if (cell->superview() != this) {
        // Rows stay below section headers, which float over them in a plain table.
        size_t index = backgroundView_ ? 1 : 0;
        // Inserting just above the background view keeps cells under header views, which are added
        // with addSubview.
        insertSubview(cell, index);
    }
    // Called directly so the cell's content fits the new frame at once.
    cell->layoutSubviews();
}

// Cached by (section, isHeader); a delegate view wins over a title label.
std::shared_ptr<View> TableView::makeSupplementary(int section, bool header) {
    auto key = std::make_pair(section, header);
    if (auto it = supplementaries_.find(key); it != supplementaries_.end()) return it->second;
    std::shared_ptr<View> v;
    if (tableDelegate_)
        v = header ? tableDelegate_->tableViewViewForHeaderInSection(*this, section)
                   : tableDelegate_->tableViewViewForFooterInSection(*this, section);
    if (!v && dataSource_) {
        auto title = header ? dataSource_->tableViewTitleForHeaderInSection(*this, section)
                            : dataSource_->tableViewTitleForFooterInSection(*this, section);
        if (title) {
            v = View::make<TableViewSectionTitleView>();
            auto label = View::make<Label>();
            label->setText(*title);
            label->setUserInteractionEnabled(false);
            if (style_ == TableViewStyle::Plain) {
                v->setBackgroundColor(kPlainHeaderBackground);
                label->setFont(Font::boldSystemFontOfSize(14));
            } else {
                label->setFont(kGroupedTitleFont);
                label->setTextColor(kGroupedHeaderText);
                label->setNumberOfLines(0);
            }
            v->addSubview(label);
        }
    }
    // A section with neither gives nullptr, which is not cached, so it is asked again each time.
    if (v) supplementaries_[key] = v;
    return v;
}

// top and bottom are the visible range in content coordinates.
void TableView::placeSupplementaries(double top, double bottom) {
    bool plain = style_ == TableViewStyle::Plain;
    // Headers pin below the top inset, not under it.
    double pinTop = top + contentInset().top;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& g = sections_[s];
        double sectionEnd = g.footerY + g.footerHeight;
        for (bool header : {true, false}) {
            double h = header ? g.headerHeight : g.footerHeight;
            double y = header ? g.headerY : g.footerY;
            // A plain header counts as on screen while any part of its section is, since it may be
            // pinned in view.
            bool onScreen = h > 0 && (plain && header ? sectionEnd > top && g.headerY < bottom
                                                      : y + h > top && y < bottom);
            auto it = supplementaries_.find({s, header});
            if (!onScreen) {
                if (it != supplementaries_.end() && it->second->superview() == this)
                    it->second->removeFromSuperview();
                continue;
            }
            auto v = makeSupplementary(s, header);
            if (!v) continue;
            // Plain tables keep a section's header at the top while its rows scroll under it.
            if (plain && header) y = std::clamp(pinTop, g.headerY, std::max(g.headerY, sectionEnd - h));
            v->setFrame({0, y, contentWidth(), h});
            if (v->superview() != this)
                addSubview(v);
            else
                bringSubviewToFront(v.get());
        }
    }
}

void TableView::layoutTableHeaderFooter() {
    // A header or footer view that its owner has put elsewhere for a while is left where it is.
    if (tableHeaderView_ && tableHeaderView_->superview() == this)
        tableHeaderView_->setFrame({0, 0, contentWidth(), tableHeaderView_->frame().height()});
    if (tableFooterView_ && tableFooterView_->superview() == this) {
        double h = tableFooterView_->frame().height();
        // The footer's bottom edge sits at the end of the content.
        tableFooterView_->setFrame({0, contentHeight_ - h, contentWidth(), h});
    }
    // bounds moves with the offset, so the background stays still on screen.
    if (backgroundView_) backgroundView_->setFrame(bounds());
}

void TableView::tile() {
    // Steps: refresh geometry, drop cells outside the bounds, fill the missing rows, then place
    // headers, footers and indicators.
    if (tiling_) return; // a data source that asks the table about its cells while being asked
    tiling_ = true;
    ensureGeometry();
    // Content width follows a change in the table's width.
    if (std::abs(contentSize().width - contentWidth()) > 1e-9)
        setContentSize({contentWidth(), contentHeight_});
    Rect b = bounds();
    // A table with no height wants no rows.
    std::vector<IndexPath> wanted = b.height() > 0 ? indexPathsForRowsInRect(b) : std::vector<IndexPath>{};
    std::set<IndexPath> keep(wanted.begin(), wanted.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (keep.count(it->first)) {
            ++it;
            continue;
        }
        // Recycled before new rows are asked for, so the data source can dequeue these cells.
        recycle(it->second);
        it = visible_.erase(it);
    }
    for (const auto& p : wanted) {
        if (auto cell = visibleCell(p)) {
            placeCell(cell, p);
            continue;
        }
        // Without a data source no new cells can be made.
        if (!dataSource_) break;
        auto cell = dataSource_->tableViewCellForRowAtIndexPath(*this, p);
        if (!cell) {
            std::fprintf(stderr, "TableView: the data source gave no cell for row %d of section %d\n", p.row,
                         p.section);
            // The row stays empty and is asked for again at the next tile.
            continue;
        }
        configureCell(*cell, p);
        placeCell(cell, p);
        visible_[p] = cell;
        // Only new cells are announced; cells already shown are just repositioned.
        if (tableDelegate_) tableDelegate_->tableViewWillDisplayCell(*this, *cell, p);
    }
    placeSupplementaries(b.minY(), b.maxY());
    layoutTableHeaderFooter();
    // Scroll indicators are put back above the cells and header views added in this pass.
    keepIndicatorsInFront();
    tiling_ = false;
}

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    tile();
}

void TableView::reloadData() {
    // Discards every cell, header view, selection, highlight, confirmation, swipe and queued
    // update.
    TAVEX_CHECK_MAIN_THREAD();
    recycleAll();
    for (auto& [key, v] : supplementaries_)
        if (v->superview() == this) v->removeFromSuperview();
    supplementaries_.clear();
    selected_.clear();
    highlighted_.reset();
    confirming_.reset();
    swipeRow_.reset();
    pending_.clear();
    invalidateGeometry();
    // Computed now, so the offset clamp below sees the new content size.
    computeGeometry();
    // Content that shrank below the offset brings the offset back into range.
    Point o = contentOffset(), hi = maxContentOffset();
    // Not clamped while dragging, where the finger holds the offset.
    if (!isDragging() && o.y > hi.y) setContentOffset({o.x, hi.y});
    tile();
}

// --- batch updates

void TableView::beginUpdates() {
    // Calls nest; only the matching outermost endUpdates applies.
    ++updateDepth_;
}

void TableView::endUpdates() {
    // An endUpdates without a beginUpdates does nothing.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    // pending_ is emptied before applying, so updates raised during apply start a new list.
    applyUpdates(std::exchange(pending_, {}));
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a) {
    pending_.push_back({Update::InsertRows, paths, {}, a});
    // Outside beginUpdates, each change applies at once.
    if (updateDepth_ == 0) applyUpdates(std::exchange(pending_, {}));
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a) {
    pending_.push_back({Update::DeleteRows, paths, {}, a});
    if (updateDepth_ == 0) applyUpdates(std::exchange(pending_, {}));
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a) {
    pending_.push_back({Update::ReloadRows, paths, {}, a});
    if (updateDepth_ == 0) applyUpdates(std::exchange(pending_, {}));
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    pending_.push_back({Update::InsertSections, {}, sections, a});
    if (updateDepth_ == 0) applyUpdates(std::exchange(pending_, {}));
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    pending_.push_back({Update::DeleteSections, {}, sections, a});
    if (updateDepth_ == 0) applyUpdates(std::exchange(pending_, {}));
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    pending_.push_back({Update::ReloadSections, {}, sections, a});
    if (updateDepth_ == 0) applyUpdates(std::exchange(pending_, {}));
}

void TableView::applyUpdates(std::vector<Update> updates) {
    if (!geometryValid_ || !dataSource_) {
        // Nothing shown yet that the changes could refer to: load what the data source has now.
        reloadData();
        return;
    }
    std::set<int> deletedSections, insertedSections, reloadedSections;
    // Deleted and reloaded rows use old section numbers; inserted rows use new ones.
    std::map<int, std::set<int>> deletedRows, insertedRows, reloadedRows; // by old / new section
    for (const auto& u : updates) {
        switch (u.kind) {
        case Update::InsertRows:
            for (auto p : u.rows)
                insertedRows[p.section].insert(p.row);
            break;
        case Update::DeleteRows:
            for (auto p : u.rows)
                deletedRows[p.section].insert(p.row);
            break;
        case Update::ReloadRows:
            for (auto p : u.rows)
                reloadedRows[p.section].insert(p.row);
            break;
        case Update::InsertSections:
            insertedSections.insert(u.sections.begin(), u.sections.end());
            break;
        case Update::DeleteSections:
            deletedSections.insert(u.sections.begin(), u.sections.end());
            break;
        case Update::ReloadSections:
            reloadedSections.insert(u.sections.begin(), u.sections.end());
            break;
        }
    }
    const int oldSections = static_cast<int>(rowCounts_.size());
    const int newSections = std::max(0, dataSource_->numberOfSectionsInTableView(*this));
    // Example: 3 sections, 1 deleted, 2 inserted: the data source must now report 4.
    bool consistent = newSections == oldSections - static_cast<int>(deletedSections.size()) +
                                         static_cast<int>(insertedSections.size());
    std::vector<int> sectionMap = survivorMap(oldSections, deletedSections, newSections, insertedSections);
    std::vector<std::vector<int>> rowMaps(std::max(oldSections, 0));
    for (int s = 0; consistent && s < oldSections; ++s) {
        int ns = sectionMap[s];
        // Deleted and reloaded sections get no row map, so none of their rows survive.
        if (ns < 0 || reloadedSections.count(s)) continue;
        int oldRows = rowCounts_[s];
        int newRows = std::max(0, dataSource_->tableViewNumberOfRowsInSection(*this, ns));
        const auto& del = deletedRows[s];
        const auto& ins = insertedRows[ns];
        bool rowsValid = std::all_of(del.begin(), del.end(), [&](int r) { return r >= 0 && r < oldRows; }) &&
                         std::all_of(ins.begin(), ins.end(), [&](int r) { return r >= 0 && r < newRows; });
        // The data source's count must equal old minus deleted plus inserted, and every index must
        // exist.
        if (!rowsValid || newRows != oldRows - static_cast<int>(del.size()) + static_cast<int>(ins.size())) {
            std::fprintf(
                stderr,
                "TableView: section %d had %d rows, now has %d, but %zu were deleted and %zu inserted\n", ns,
                oldRows, newRows, del.size(), ins.size());
            consistent = false;
            break;
        }
        rowMaps[s] = survivorMap(oldRows, del, newRows, ins);
    }
    if (!consistent) {
        // The changes do not explain the data source's counts: show what the data source has.
        std::fprintf(stderr, "TableView: inconsistent batch update, reloading all rows\n");
        reloadData();
        return;
    }
    // nullopt for rows that were deleted, reloaded or lie in a dropped section; otherwise the
    // row's new path.
    auto mapPath = [&](IndexPath p) -> std::optional<IndexPath> {
        if (p.section < 0 || p.section >= oldSections) return std::nullopt;
        const auto& rows = rowMaps[p.section];
        if (p.row < 0 || p.row >= static_cast<int>(rows.size()) || rows[p.row] < 0) return std::nullopt;
        // A reloaded row gets a fresh cell rather than keeping its old one.
        if (reloadedRows[p.section].count(p.row)) return std::nullopt;
        return IndexPath{sectionMap[p.section], rows[p.row]};
    };

    auto how = TableViewRowAnimation::None;
    for (const auto& u : updates)
        if (u.animation != TableViewRowAnimation::None) how = u.animation;
    const bool animated = how != TableViewRowAnimation::None && window();
    std::map<const View*, Rect> before;
    std::map<std::pair<int, bool>, Rect> supplementariesBefore;
    std::vector<std::shared_ptr<TableViewCell>> leaving;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [p, cell] : visible_) {
        if (auto np = mapPath(p)) {
            moved[*np] = cell;
            // presentationFrame is where the cell shows now, even mid-animation, so moves start
            // from there.
            before[cell.get()] = cell->presentationFrame();
        } else if (animated) {
            // Cells of gone rows stay on screen to animate out; without animation they are
            // recycled.
            leaving.push_back(cell);
        } else {
            recycle(cell);
        }
    }
    visible_ = std::move(moved);
    std::set<IndexPath> selected;
    for (auto p : selected_)
        if (auto np = mapPath(p)) selected.insert(*np);
    selected_ = std::move(selected);
    // Confirmation and swipe follow their row, or clear if it is gone.
    if (confirming_) confirming_ = mapPath(*confirming_);
    if (swipeRow_) swipeRow_ = mapPath(*swipeRow_);
    highlighted_.reset();
    // Every header view is discarded and rebuilt; frames of surviving ones are keyed by the new
    // section for animation.
    for (auto& [key, v] : supplementaries_) {
        if (animated && key.first < oldSections && sectionMap[key.first] >= 0)
            supplementariesBefore[{sectionMap[key.first], key.second}] = v->presentationFrame();
        if (v->superview() == this) v->removeFromSuperview();
    }
    supplementaries_.clear();

    invalidateGeometry();
    computeGeometry();
    for (auto& [p, cell] : visible_)
        configureCell(*cell, p);
    // tile fills rows that became visible with new cells.
    tile();
    // Called after tile, so cell frames are already at their final places.
    if (animated) animateUpdate(before, supplementariesBefore, std::move(leaving), how);
}

void TableView::animateUpdate(const std::map<const View*, Rect>& before,
                              const std::map<std::pair<int, bool>, Rect>& supplementariesBefore,
                              std::vector<std::shared_ptr<TableViewCell>> leaving,
                              TableViewRowAnimation how) {
    // Where each row and header starts: where it stood, or, new on screen, as far off its place as
    // the row above it.
    std::vector<std::pair<std::shared_ptr<View>, Rect>> moves;
    // Example: a surviving row moved from 100 to 144 gives shift -44, so a new row below it at 188
    // starts from 144 and slides with it.
    double shift = 0;
    for (auto& [p, cell] : visible_) {
        Rect to = cell->frame();
        auto it = before.find(cell.get());
        Rect from = it != before.end() ? it->second : Rect(to.x(), to.y() + shift, to.width(), to.height());
        if (it != before.end()) shift = from.y() - to.y();
        if (from != to) moves.push_back({cell, from});
    }
    for (auto& [key, v] : supplementaries_) {
        auto it = supplementariesBefore.find(key);
        if (it != supplementariesBefore.end() && it->second != v->frame()) moves.push_back({v, it->second});
    }
    std::vector<Rect> ends;
    for (auto& move : moves) {
        ends.push_back(move.first->frame());
        // Cells and views jump to their start without animation; the block below then moves them
        // to ends.
        View::performWithoutAnimation([&] { move.first->setFrame(move.second); });
    }
    // The rows that go stay under the others while they leave.
    for (auto& cell : leaving)
        insertSubview(cell, backgroundView_ ? 1 : 0);
    View::animate(
        kRowAnimationDuration,
        [&] {
            for (size_t i = 0; i < moves.size(); ++i)
                moves[i].first->setFrame(ends[i]);
            for (auto& cell : leaving) {
                Rect f = cell->frame();
                // Left and Right slide by the full width, Top and Bottom by half the height; every
                // leaving cell also fades out.
                double dx = how == TableViewRowAnimation::Left    ? -f.width()
                            : how == TableViewRowAnimation::Right ? f.width()
                                                                  : 0;
                double dy = how == TableViewRowAnimation::Top      ? -f.height() / 2
                            : how == TableViewRowAnimation::Bottom ? f.height() / 2
                                                                   : 0;
                cell->setFrame(Rect(f.x() + dx, f.y() + dy, f.width(), f.height()));
                cell->setAlpha(0);
            }
        },
        [weak = std::weak_ptr<View>(weak_from_this()), leaving](bool) {
            // The table is held weakly, so a table destroyed during the animation is not kept
            // alive.
            auto self = std::static_pointer_cast<TableView>(weak.lock());
            for (auto& cell : leaving) {
                // Alpha is restored before pooling so a reused cell is visible.
                View::performWithoutAnimation([&] { cell->setAlpha(1); });
                // Only cells still inside this table are pooled.
                if (self && cell->superview() == self.get())
                    self->recycle(cell);
                else
                    cell->removeFromSuperview();
            }
        });
}

// --- selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // With several selected, the smallest path in the set's order.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    return {selected_.begin(), selected_.end()};
}

void TableView::selectRowAtIndexPath(std::optional<IndexPath> p, bool animated, TableViewScrollPosition pos) {
    // A nullopt path, or single selection, clears the old selection first; no delegate is told.
    if (!allowsMultipleSelection_ || !p) {
        for (auto old : std::exchange(selected_, {}))
            if (auto cell = visibleCell(old)) cell->setSelected(false, animated);
    }
    if (!p) return;
    selected_.insert(*p);
    if (auto cell = visibleCell(*p)) cell->setSelected(true, animated);
    // Scrolls only for a position other than None.
    if (pos != TableViewScrollPosition::None) scrollToRowAtIndexPath(*p, pos, animated);
}

void TableView::deselectRowAtIndexPath(IndexPath p, bool animated) {
    selected_.erase(p);
    if (auto cell = visibleCell(p)) cell->setSelected(false, animated);
}

void TableView::userSelect(IndexPath p) {
    // With multiple selection a tap on a selected row deselects it.
    if (allowsMultipleSelection_ && selected_.count(p)) {
        deselectRowAtIndexPath(p, false);
        if (tableDelegate_) tableDelegate_->tableViewDidDeselectRowAtIndexPath(*this, p);
        return;
    }
    if (!allowsMultipleSelection_) {
        // Copied first, since deselecting erases from selected_.
        for (auto old : std::vector<IndexPath>(selected_.begin(), selected_.end())) {
            if (old == p) continue;
            deselectRowAtIndexPath(old, false);
            if (tableDelegate_) tableDelegate_->tableViewDidDeselectRowAtIndexPath(*this, old);
        }
    }
    selected_.insert(p);
    if (auto cell = visibleCell(p)) cell->setSelected(true, false);
    // Sent even when the row was already selected.
    if (tableDelegate_) tableDelegate_->tableViewDidSelectRowAtIndexPath(*this, p);
}

// --- editing

void TableView::setEditing(bool on, bool) {
    // A call that changes nothing still clears a shown confirmation.
    if (editing_ == on && !confirming_) return;
    editing_ = on;
    confirming_.reset();
    for (auto& [p, cell] : visible_)
        configureCell(*cell, p);
    setNeedsLayout();
    setNeedsDisplay();
}

void TableView::showDeleteConfirmation(std::optional<IndexPath> p, bool animated) {
    // Only one row shows a confirmation; the old one is redrawn without it.
    auto old = std::exchange(confirming_, p);
    if (old && old != p)
        if (auto cell = visibleCell(*old)) configureCell(*cell, *old, animated);
    if (p)
        if (auto cell = visibleCell(*p)) configureCell(*cell, *p, animated);
}

void TableView::commitDelete(IndexPath p) {
    // Cleared before the data source is called, so a delete it makes leaves no stale confirmation.
    showDeleteConfirmation(std::nullopt);
    if (dataSource_) dataSource_->tableViewCommitEditingStyle(*this, TableViewCellEditingStyle::Delete, p);
}

// --- touches

void TableView::trackingBegan(Point p) {
    // No highlight while a confirmation shows, or while selection is off.
    if (!allowsSelection_ || confirming_ || (editing_ && !allowsSelectionDuringEditing_)) return;
    auto row = indexPathForRowAtPoint(p);
    if (!row) return;
    if (tableDelegate_ && !tableDelegate_->tableViewShouldHighlightRowAtIndexPath(*this, *row)) return;
    auto cell = visibleCell(*row);
    // Only a touch on the cell's content highlights it, not its edit control, accessory or delete
    // button.
    if (!cell ||
        cell->partAtPoint({p.x - cell->frame().x(), p.y - cell->frame().y()}) != TableViewCell::Part::Content)
        return;
    highlighted_ = row;
    cell->setHighlighted(true);
}

void TableView::trackingEnded() {
    if (!highlighted_) return;
    if (auto cell = visibleCell(*highlighted_)) cell->setHighlighted(false);
    highlighted_.reset();
}

void TableView::handleTap(Point p, const Touch& t) {
    if (forwardTapToDeferredControl(t)) return;
    auto row = indexPathForRowAtPoint(p);
    auto cell = row ? visibleCell(*row) : nullptr;
    auto part = cell ? cell->partAtPoint({p.x - cell->frame().x(), p.y - cell->frame().y()})
                     : TableViewCell::Part::Content;
    // While a confirmation shows, any tap other than its delete button only hides it.
    if (confirming_) {
        if (row == confirming_ && part == TableViewCell::Part::DeleteButton)
            commitDelete(*row);
        else
            showDeleteConfirmation(std::nullopt, true);
        return;
    }
    if (!row || !cell) return;
    if (part == TableViewCell::Part::EditControl) {
        auto style = editingStyleFor(*row);
        // Delete first asks for confirmation; Insert commits at once.
        if (style == TableViewCellEditingStyle::Delete)
            showDeleteConfirmation(row);
        else if (style == TableViewCellEditingStyle::Insert && dataSource_)
            dataSource_->tableViewCommitEditingStyle(*this, style, *row);
        return;
    }
    if (part == TableViewCell::Part::Accessory) {
        if (tableDelegate_) tableDelegate_->tableViewAccessoryButtonTappedForRowWithIndexPath(*this, *row);
        return;
    }
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
    userSelect(*row);
}

void TableView::touchesBegan(const std::vector<Touch>& touches) {
    swiping_ = false;
    swipeRow_.reset();
    if (!touches.empty()) {
        // The start is kept in the touch's own coordinates and in the table's content coordinates.
        swipeStart_ = touches.front().location;
        swipeStartContent_ = touches.front().locationIn(this);
        swipeLastX_ = swipeStart_.x;
        swipeLastTime_ = Clock::now();
        swipeSpeed_ = 0;
    }
    ScrollView::touchesBegan(touches);
}

void TableView::touchesMoved(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    // During a swipe the scroll view gets no moves, so the list doesn't scroll.
    if (swiping_) return followSwipe(touches.front());
    trackSwipeSpeed(touches.front().location.x);
    // Swipes start only before a scroll drag begins and never while editing.
    if (isTracking() && !isDragging() && !editing_) {
        double dx = touches.front().location.x - swipeStart_.x;
        double dy = touches.front().location.y - swipeStart_.y;
        auto row = indexPathForRowAtPoint(swipeStartContent_);
        // A swipe to the left reveals the row's delete button; one on a row showing it moves it
        // either way; any other hides the one shown.
        bool swipeable =
            confirming_ || (dx < 0 && row && editingStyleFor(*row) == TableViewCellEditingStyle::Delete);
        // Example: dx -15, dy 4 on a deletable row starts a swipe; dx -8 waits without scrolling.
        if (swipeable && std::abs(dx) > std::abs(dy)) {
            // Mostly sideways: the list keeps its hands off (it would take the touch as a scroll,
            // or hand it on, before a slow finger reaches the swipe's distance).
            if (std::abs(dx) < kSwipeThreshold) return;
            swiping_ = true;
            trackingEnded();
            beginSwipe(touches.front(), row);
            return;
        }
    }
    ScrollView::touchesMoved(touches);
    // Scrolling hides a shown confirmation.
    if (isDragging() && confirming_) showDeleteConfirmation(std::nullopt, true);
}

void TableView::touchesEnded(const std::vector<Touch>& touches) {
    if (swiping_) {
        if (!touches.empty()) followSwipe(touches.front());
        endSwipe();
        // Cancelled rather than ended, so the scroll view makes no tap of it.
        ScrollView::touchesCancelled(touches);
        return;
    }
    ScrollView::touchesEnded(touches);
}

void TableView::touchesCancelled(const std::vector<Touch>& touches) {
    if (swiping_) endSwipe();
    ScrollView::touchesCancelled(touches);
}

void TableView::beginSwipe(const Touch& t, std::optional<IndexPath> row) {
    // A swipe on another row while one is confirming only hides that one.
    if (confirming_ && row != confirming_) return showDeleteConfirmation(std::nullopt, true);
    auto cell = row ? visibleCell(*row) : nullptr;
    if (!cell) return;
    // The finger takes the row where it shows, also while it was sliding open or closed.
    const auto& content = *cell->contentView();
    // Example: reveal 80 with content at x -80 but shown at -50 gives base 50, what the user sees.
    swipeBase_ = cell->deleteReveal() + content.frame().x() - content.presentationFrame().x();
    swipeReveal_ = swipeBase_;
    swipeRow_ = row;
    // Stops the slide so the finger takes over from where it shows.
    Animator::removeAnimations(content);
    showDeleteConfirmation(row);
    followSwipe(t);
}

void TableView::trackSwipeSpeed(double x) {
    const double now = Clock::now();
    // Moves that come at one instant say nothing of the speed.
    if (now <= swipeLastTime_) return;
    // A finger resting under kSwipeRestTime keeps its speed; after that the speed becomes 0.
    if (x == swipeLastX_ && now - swipeLastTime_ < kSwipeRestTime) return;
    // Example: 200 to 160 in 0.05 s gives -800 points per second.
    swipeSpeed_ = (x - swipeLastX_) / (now - swipeLastTime_);
    swipeLastX_ = x;
    swipeLastTime_ = now;
}

void TableView::followSwipe(const Touch& t) {
    if (!swipeRow_) return;
    const double x = t.location.x;
    trackSwipeSpeed(x);
    // Moving left opens it further; reveal stays between 0 and kDeleteButtonWidth.
    swipeReveal_ = std::clamp(swipeBase_ - (x - swipeStart_.x), 0.0, TableViewCell::kDeleteButtonWidth);
    if (auto cell = visibleCell(*swipeRow_)) configureCell(*cell, *swipeRow_);
}

void TableView::endSwipe() {
    swiping_ = false;
    auto row = std::exchange(swipeRow_, std::nullopt);
    if (!row) return;
    // More than half open settles open.
    bool open = swipeReveal_ > TableViewCell::kDeleteButtonWidth / 2;
    // Example: reveal 20 with speed -600 still opens; speed +500 closes.
    if (std::abs(swipeSpeed_) > kSwipeFlickSpeed) open = swipeSpeed_ < 0;
    showDeleteConfirmation(open ? row : std::nullopt, true);
}

// --- drawing

void TableView::draw(cairo_t* cr) {
    // A plain table without a footer view suggests empty rows below its last one.
    if (style_ != TableViewStyle::Plain || tableFooterView_ ||
        separatorStyle_ == TableViewCellSeparatorStyle::None || rowHeight_ <= 0)
        return;
    Rect b = bounds();
    cairo_set_source_rgba(cr, separatorColor_.r, separatorColor_.g, separatorColor_.b, separatorColor_.a);
    cairo_set_line_width(cr, 0.5);
    // The first line is one row height below the content's end.
    double y = contentHeight_ + rowHeight_;
    // Skips to just above the view; content 154, row 44, minY 500 gives 198 + 6×44 = 462.
    if (y < b.minY()) y += std::floor((b.minY() - y) / rowHeight_) * rowHeight_;
    for (; y - rowHeight_ < b.maxY(); y += rowHeight_) {
        // Offset by half the 0.5 line width so the line sits inside the row above.
        cairo_move_to(cr, separatorInset_.left, y - 0.25);
        cairo_line_to(cr, b.width() - separatorInset_.right, y - 0.25);
    }
    cairo_stroke(cr);
}

} // namespace platform::ui
