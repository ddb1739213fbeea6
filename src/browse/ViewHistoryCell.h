// A row of the viewing history: the title with its episode, and where it was watched (on line or
// from a download) with how far.
#pragma once
#include <memory>
#include <string>

#include "core/VideoHistory.h"
#include "frame/BaseTableViewCell.h"
#include "platform/ui/Label.h"

class ViewHistoryCell : public BaseTableViewCell {
  public:
    std::string className() const override { return "ViewHistoryCell"; }
    static double customHeight() { return 53; }

    static std::shared_ptr<ViewHistoryCell> initWithStyle(platform::ui::TableViewCellStyle style,
                                                          const std::string& reuseIdentifier);
    void cellSetup();
    void valueForCell(const VideoHistory& record);

    // "<title> 第12集" (or the episode's own title when it is not a number).
    static std::string titleText(const VideoHistory& record);
    // "[在线] 观看完成", "[本地] 观看至1分15秒".
    static std::string descText(const VideoHistory& record);

    std::shared_ptr<platform::ui::Label> lb_title() const { return lb_title_; }
    std::shared_ptr<platform::ui::Label> lb_desc() const { return lb_desc_; }

  protected:
    ViewHistoryCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
        : BaseTableViewCell(style, std::move(reuseIdentifier)) {}
    friend class platform::ui::View;

  private:
    std::shared_ptr<platform::ui::Label> lb_title_;
    std::shared_ptr<platform::ui::Label> lb_desc_;
};
