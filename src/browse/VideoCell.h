// A row of the poster grid shared by the home and channel pages: `col` tiles side by side, each a
// poster of 3 by 4 with its title below; a tap on a tile goes to the delegate.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Json.h"

#include "browse/VideoCellSubItem.h"
#include "browse/VideoCellSubItemDelegate.h"
#include "frame/BaseTableViewCell.h"
#include "platform/ui/GestureRecognizer.h"

class VideoCell : public BaseTableViewCell {
  public:
    std::string className() const override { return "VideoCell"; }
    static constexpr int kTagBase = 100; // tile i has the tag 100 + i
    static constexpr double kGap = 5;

    static std::shared_ptr<VideoCell> initVideoCell(const std::string& reuseIdentifier, std::int64_t col,
                                                    std::weak_ptr<VideoCellSubItemDelegate> delegate);

    // Builds the tiles for the screen's width and computes the row height.
    void cellsetup();
    // Shows these tiles (dictionaries of VideoShow) from the left; the other tiles hide.
    void valueForCell(const platform::Json& tiles);
    float heightForCell() const { return cellHeight_; }
    void subItemClick(platform::ui::GestureRecognizer& recognizer);

    float cellHeight() const { return cellHeight_; }
    std::weak_ptr<VideoCellSubItemDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<VideoCellSubItemDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<platform::ui::View> view_main() const { return view_main_; }
    void setView_main(std::shared_ptr<platform::ui::View> v) { view_main_ = std::move(v); }
    std::int64_t col() const { return col_; }
    void setCol(std::int64_t c) { col_ = c; }

    // The tile at position i of the row, or nullptr.
    std::shared_ptr<VideoCellSubItem> item(int i);

    // Tile width and poster height for a screen width and tile count.
    static float tileWidth(double screenWidth, std::int64_t col);
    static float posterHeight(float tileWidth);

  protected:
    VideoCell(std::string reuseIdentifier)
        : BaseTableViewCell(platform::ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}
    friend class platform::ui::View;

  private:
    float cellHeight_ = 0;
    std::weak_ptr<VideoCellSubItemDelegate> delegate_;
    std::shared_ptr<platform::ui::View> view_main_;
    std::int64_t col_ = 0;
};
