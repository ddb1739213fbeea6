// The line-by-line layout of a collection view: items of a size (fixed or asked per item) placed
// along lines with spacing between items and between lines, inside per-section insets. Full lines
// spread their items across the width; the last line of a section keeps the minimum spacing.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/TableViewIndexPath.h"

namespace platform::ui {

class CollectionView;

enum class CollectionViewScrollDirection { Vertical, Horizontal };

class CollectionViewFlowLayout {
  public:
    static std::shared_ptr<CollectionViewFlowLayout> create() {
        return std::make_shared<CollectionViewFlowLayout>();
    }

    Size itemSize() const { return itemSize_; }
    void setItemSize(Size s) { itemSize_ = s; }
    double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double d) { lineSpacing_ = d; }
    double minimumInteritemSpacing() const { return interitemSpacing_; }
    void setMinimumInteritemSpacing(double d) { interitemSpacing_ = d; }
    EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(EdgeInsets i) { sectionInset_ = i; }
    CollectionViewScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(CollectionViewScrollDirection d) { direction_ = d; }
    // Heights (widths when scrolling horizontally) of the header and footer of every section.
    Size headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(Size s) { headerSize_ = s; }
    Size footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(Size s) { footerSize_ = s; }

    // What one layout pass needs to know; the collection view fills it from its data source and
    // its delegate, falling back to the properties above.
    struct Input {
        double extent = 0; // the width of the view (its height when scrolling horizontally)
        std::vector<int> itemCounts;
        std::function<Size(IndexPath)> itemSize;
        std::function<EdgeInsets(int)> inset;
        std::function<double(int)> lineSpacing;
        std::function<double(int)> interitemSpacing;
    };
    struct SectionFrames {
        Rect header;
        std::vector<Rect> items;
        Rect footer;
    };
    struct Result {
        std::vector<SectionFrames> sections;
        Size contentSize;
    };
    // Frames of every item; pure, for the given input and this layout's direction and
    // header/footer sizes.
    Result layout(const Input& in) const;

    // --- the last pass, made by the collection view
    void prepareLayout(CollectionView& cv);
    const Result& result() const { return result_; }
    Size collectionViewContentSize() const { return result_.contentSize; }
    Rect frameForItem(IndexPath p) const;
    std::vector<IndexPath> indexPathsForItemsInRect(Rect r) const;

  private:
    Size itemSize_{50, 50};
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    EdgeInsets sectionInset_;
    CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
    Size headerSize_;
    Size footerSize_;
    Result result_;
};

} // namespace platform::ui
