// One item of a collection view: a content view over an optional background, with a selection
// background shown while the item is selected or highlighted.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform::ui {

class CollectionViewCell : public View {
  public:
    std::string className() const override { return "CollectionViewCell"; }

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    std::shared_ptr<View> contentView() const { return contentView_; }
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on);

    // Called before the collection view hands the cell out again from its reuse queue.
    virtual void prepareForReuse();

    void layoutSubviews() override;

  protected:
    CollectionViewCell();
    explicit CollectionViewCell(Rect frame);
    friend class View;

  private:
    friend class CollectionView;
    void updateSelectionBackground();

    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace platform::ui
