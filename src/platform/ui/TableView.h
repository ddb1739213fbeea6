// A vertically scrolling list of rows in sections, plain or grouped. Only the rows on screen have
// cells; a cell that scrolls off goes to a reuse queue under its identifier, for
// dequeueReusableCellWithIdentifier to hand out again.
//
// Data sources and delegates (the same pattern holds for every view of this layer):
// - They are abstract classes held without retaining: the owner keeps them alive as long as the
//   view may call them, and clears the pointer otherwise.
// - Required operations are pure virtual.
// - Optional operations have a default body that does what the view does when the operation is
//   absent. Where that fallback depends on the view (a height that defaults to the view's own
//   rowHeight), the operation returns std::optional and std::nullopt means "not implemented".
//   Questions that default to "yes" simply return true.
// - Where the mere presence of a void operation changes behaviour (commitEditingStyle enables
//   swipe-to-delete), a companion `implementsX()` answers false by default; override both.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewIndexPath.h"

namespace platform::ui {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
// How deleted rows leave (and the rows around them move into place): every kind but None animates;
// a deleted row fades, sliding out sideways for Left and Right and by half its height for Top and
// Bottom.
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    virtual int tableViewNumberOfRowsInSection(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, IndexPath) = 0;

    virtual int numberOfSectionsInTableView(TableView&) { return 1; }
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView&, int) {
        return std::nullopt;
    }
    virtual bool tableViewCanEditRowAtIndexPath(TableView&, IndexPath) { return true; }
    // Its presence gives rows swipe-to-delete and the delete controls of edit mode.
    virtual void tableViewCommitEditingStyle(TableView&, TableViewCellEditingStyle, IndexPath) {}
    virtual bool implementsCommitEditingStyle() const { return false; }
};

class TableViewDelegate : public ScrollViewDelegate {
  public:
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView&, int) { return nullptr; }
    virtual void tableViewWillDisplayCell(TableView&, TableViewCell&, IndexPath) {}
    virtual bool tableViewShouldHighlightRowAtIndexPath(TableView&, IndexPath) { return true; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath) {}
    virtual void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath) {}
    virtual std::optional<TableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(TableView&,
                                                                                            IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView&,
                                                                                                  IndexPath) {
        return std::nullopt;
    }
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&, IndexPath) {}
};

class TableView : public ScrollView {
  public:
    std::string className() const override { return "TableView"; }

    static constexpr double kDefaultRowHeight = 44;
    static constexpr double kPlainSectionHeaderHeight = 22;
    static constexpr double kGroupedSectionHeaderHeight = 28;
    static constexpr double kGroupedSectionFooterHeight = 10;
    static constexpr double kRowAnimationDuration = 0.3;

    TableViewStyle style() const { return style_; }

    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* ds);
    TableViewDelegate* delegate() const { return tableDelegate_; }
    void setDelegate(TableViewDelegate* d);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h);
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h);

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color c);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets i);

    std::shared_ptr<View> tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    std::shared_ptr<View> tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);

    // --- data
    void reloadData();
    int numberOfSections();
    int numberOfRowsInSection(int section);
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation a);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation a);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation a);

    // --- cells
    // A cell that scrolled off under `identifier`, or nullptr when there is none.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell on screen for the row, or nullptr when the row is not visible.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath p);
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    std::vector<std::shared_ptr<TableViewCell>> visibleCells(); // in row order
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::shared_ptr<View> headerViewForSection(int section);
    std::shared_ptr<View> footerViewForSection(int section);

    // --- geometry, in content coordinates
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    Rect rectForRowAtIndexPath(IndexPath p);
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    std::vector<IndexPath> indexPathsForRowsInRect(Rect r);
    void scrollToRowAtIndexPath(IndexPath p, TableViewScrollPosition pos, bool animated);

    // --- selection (the delegate hears only of selections made by the user)
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool on) { allowsSelectionDuringEditing_ = on; }
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(std::optional<IndexPath> p, bool animated, TableViewScrollPosition pos);
    void deselectRowAtIndexPath(IndexPath p, bool animated);

    // --- editing
    bool isEditing() const { return editing_; }
    void setEditing(bool on) { setEditing(on, false); }
    void setEditing(bool on, bool animated);
    // The row whose delete button a swipe (or the edit control) has revealed, if any.
    std::optional<IndexPath> indexPathShowingDeleteConfirmation() const { return confirming_; }

    void layoutSubviews() override;
    void draw(cairo_t* cr) override;
    void setFrame(Rect r) override;
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void touchesCancelled(const std::vector<Touch>& touches) override;
    ~TableView() override;

  protected:
    TableView();
    explicit TableView(TableViewStyle style);
    TableView(Rect frame, TableViewStyle style);
    friend class View;

    void handleTap(Point p, const Touch& t) override;
    void trackingBegan(Point p) override;
    void trackingEnded() override;

  private:
    struct SectionGeometry {
        double headerY = 0, headerHeight = 0;
        double footerY = 0, footerHeight = 0;
        std::vector<double> rowY; // one entry per row, plus the end of the last row
    };
    struct Update {
        enum Kind { InsertRows, DeleteRows, ReloadRows, InsertSections, DeleteSections, ReloadSections } kind;
        std::vector<IndexPath> rows;
        std::vector<int> sections;
        TableViewRowAnimation animation = TableViewRowAnimation::None;
    };

    void ensureGeometry();
    void computeGeometry();
    void invalidateGeometry();
    double rowHeightFor(IndexPath p);
    void tile();
    void placeCell(const std::shared_ptr<TableViewCell>& cell, IndexPath p);
    void configureCell(TableViewCell& cell, IndexPath p, bool animated = false);
    std::shared_ptr<View> makeSupplementary(int section, bool header);
    void placeSupplementaries(double top, double bottom);
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    std::shared_ptr<TableViewCell> visibleCell(IndexPath p) const;
    std::optional<double> defaultSupplementaryHeight(int section, bool header);
    void recycleAll();
    void applyUpdates(std::vector<Update> updates);
    // Moves the rows and headers of an animated update from where they stood to where they stand
    // now, and lets the deleted rows go.
    void animateUpdate(const std::map<const View*, Rect>& before,
                       const std::map<std::pair<int, bool>, Rect>& supplementariesBefore,
                       std::vector<std::shared_ptr<TableViewCell>> leaving, TableViewRowAnimation how);
    bool canEditRow(IndexPath p);
    TableViewCellEditingStyle editingStyleFor(IndexPath p);
    void showDeleteConfirmation(std::optional<IndexPath> p, bool animated = false);
    // A sideways drag on a row: the row's content follows the finger, and on lifting the delete
    // button opens or closes by where the row was let go and how fast it moved.
    void beginSwipe(const Touch& t, std::optional<IndexPath> row);
    void followSwipe(const Touch& t);
    void trackSwipeSpeed(double x);
    void endSwipe();
    void userSelect(IndexPath p);
    void commitDelete(IndexPath p);
    void layoutTableHeaderFooter();
    double contentWidth() const;

    TableViewStyle style_ = TableViewStyle::Plain;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    double rowHeight_ = kDefaultRowHeight;
    double sectionHeaderHeight_ = kPlainSectionHeaderHeight;
    double sectionFooterHeight_ = kPlainSectionHeaderHeight;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb255(200, 199, 204);
    EdgeInsets separatorInset_{0, 15, 0, 0};
    std::shared_ptr<View> tableHeaderView_;
    std::shared_ptr<View> tableFooterView_;
    std::shared_ptr<View> backgroundView_;

    bool geometryValid_ = false;
    bool inGeometry_ = false;
    bool tiling_ = false;
    std::vector<SectionGeometry> sections_;
    std::vector<int> rowCounts_; // as of the last geometry, to check batch updates against
    double contentHeight_ = 0;

    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuse_;
    std::map<std::pair<int, bool>, std::shared_ptr<View>> supplementaries_; // (section, header?)

    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    bool allowsSelectionDuringEditing_ = false;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;

    bool editing_ = false;
    std::optional<IndexPath> confirming_;
    Point swipeStart_; // window coordinates of the touch that may become a swipe
    Point swipeStartContent_;
    bool swiping_ = false;              // the current touch revealed or hid a delete button
    std::optional<IndexPath> swipeRow_; // the row that follows the finger
    double swipeBase_ = 0;              // how much of its delete button showed when the swipe began
    double swipeReveal_ = 0;            // how much shows now
    double swipeLastX_ = 0, swipeLastTime_ = 0, swipeSpeed_ = 0; // points per second, + right
    int updateDepth_ = 0;
    std::vector<Update> pending_;
};

} // namespace platform::ui
