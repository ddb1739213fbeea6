// A scrolling grid of items laid out by a flow layout. Only items on screen have cells; cells come
// from a reuse queue per identifier, or are made by the factory registered for the identifier.
// Data source and delegate follow the pattern described in TableView.h.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/CollectionViewFlowLayout.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableViewIndexPath.h"

namespace platform::ui {

// Needed because the data source and delegate interfaces below take a CollectionView&.
class CollectionView;

// None scrolls only as far as needed to show the item. Top, CenteredVertically and Bottom set only
// the vertical offset, while Left, CenteredHorizontally and Right set only the horizontal offset.
enum class CollectionViewScrollPosition {
    None,
    Top,
    CenteredVertically,
    Bottom,
    Left,
    CenteredHorizontally,
    Right
};

class CollectionViewDataSource {
  public:
    virtual ~CollectionViewDataSource() = default;
    virtual int collectionViewNumberOfItemsInSection(CollectionView&, int section) = 0;
    // Called by tile for each newly visible item only. Returning nullptr leaves that item without
    // a cell until the next tile.
    virtual std::shared_ptr<CollectionViewCell> collectionViewCellForItemAtIndexPath(CollectionView&,
                                                                                     IndexPath) = 0;
    // Defaults to a single section when not overridden.
    virtual int numberOfSectionsInCollectionView(CollectionView&) { return 1; }
};

class CollectionViewDelegate : public ScrollViewDelegate {
  public:
    // Returning false stops the touched item from being highlighted.
    virtual bool collectionViewShouldHighlightItemAtIndexPath(CollectionView&, IndexPath) { return true; }
    // Returning false makes a tap leave selection untouched.
    virtual bool collectionViewShouldSelectItemAtIndexPath(CollectionView&, IndexPath) { return true; }
    // Reported only for taps; selectItemAtIndexPath and deselectItemAtIndexPath never call the
    // delegate.
    virtual void collectionViewDidSelectItemAtIndexPath(CollectionView&, IndexPath) {}
    virtual void collectionViewDidDeselectItemAtIndexPath(CollectionView&, IndexPath) {}
    // Called once when a cell joins visible_, after its frame, selection and highlight are set.
    virtual void collectionViewWillDisplayCell(CollectionView&, CollectionViewCell&, IndexPath) {}
};

// The flow layout's per-section and per-item questions; std::nullopt takes the layout's property.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
  public:
    virtual std::optional<Size>
    collectionViewLayoutSizeForItemAtIndexPath(CollectionView&, CollectionViewFlowLayout&, IndexPath) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets>
    collectionViewLayoutInsetForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<double>
    collectionViewLayoutMinimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<double>
    collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(CollectionView&, CollectionViewFlowLayout&,
                                                                 int) {
        return std::nullopt;
    }
};

class CollectionView : public ScrollView {
  public:
    std::string className() const override { return "CollectionView"; }
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;

    std::shared_ptr<CollectionViewFlowLayout> collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);

    CollectionViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(CollectionViewDataSource* ds);
    CollectionViewDelegate* delegate() const { return cvDelegate_; }
    void setDelegate(CollectionViewDelegate* d);

    // Cells for `identifier` are made by `factory` when the queue is empty.
    void registerCellFactory(const std::string& identifier, CellFactory factory);
    template <class T = CollectionViewCell> void registerClass(const std::string& identifier) {
        // The factory makes T through View::make, so T must convert to a CollectionViewCell
        // pointer.
        registerCellFactory(identifier, [] { return View::make<T>(); });
    }
    // A queued cell, or a new one from the registered factory (a plain cell when none is registered).
    std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                               IndexPath p);

    // Recycles every cell, clears selection and highlight, relayouts, pulls an over-scrolled
    // offset back into range and tiles again.
    void reloadData();
    // Only the listed visible cells are replaced; the data source is asked again for those items.
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void reloadSections(const std::vector<int>& sections);
    // Both counts come from the cached layout result, which ensureLayout refreshes first.
    int numberOfSections();
    int numberOfItemsInSection(int section);

    // Null for items without a visible cell, including those off screen.
    std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(IndexPath p);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell);
    std::optional<IndexPath> indexPathForItemAtPoint(Point p);
    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    Rect frameForItemAtIndexPath(IndexPath p);
    void scrollToItemAtIndexPath(IndexPath p, CollectionViewScrollPosition pos, bool animated);

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool on) { allowsSelection_ = on; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool on) { allowsMultipleSelection_ = on; }
    // Returned in IndexPath order, since selected_ is a std::set.
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    // A nullopt clears the selection. A position other than None also scrolls to the item.
    void selectItemAtIndexPath(std::optional<IndexPath> p, bool animated, CollectionViewScrollPosition pos);
    void deselectItemAtIndexPath(IndexPath p, bool animated);

    void layoutSubviews() override;

  protected:
    CollectionView();
    CollectionView(Rect frame, std::shared_ptr<CollectionViewFlowLayout> layout);
    friend class View;

    // A tap selects or toggles the item under the point; trackingBegan and trackingEnded only
    // manage the highlight.
    void handleTap(Point p, const Touch& t) override;
    void trackingBegan(Point p) override;
    void trackingEnded() override;

  private:
    void ensureLayout();
    void invalidateLayout();
    void tile();
    void recycle(const std::shared_ptr<CollectionViewCell>& cell);
    void recycleAll();
    std::shared_ptr<CollectionViewCell> visibleCell(IndexPath p) const;

    // Never null; both constructors and setCollectionViewLayout substitute a default layout.
    std::shared_ptr<CollectionViewFlowLayout> layout_;
    // Both pointers are kept as given and not owned.
    CollectionViewDataSource* dataSource_ = nullptr;
    CollectionViewDelegate* cvDelegate_ = nullptr;
    std::unordered_map<std::string, CellFactory> factories_;
    // Cells waiting for reuse, keyed by the identifier stamped on them when they were made.
    std::unordered_map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> reuse_;
    // The cells on screen, keyed by index path. tile keeps this in step with the layout's visible
    // rect.
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    // Cleared to force prepareLayout on the next ensureLayout. layoutExtent_ holds the cross-axis
    // extent that result was computed for.
    bool layoutValid_ = false;
    double layoutExtent_ = -1;
    // Guards tile against nested calls while it is running.
    bool tiling_ = false;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
    // Kept by index path, independent of cells, so selection survives scrolling and reuse.
    std::set<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;
};

} // namespace platform::ui
