// Told when a poster tile of a grid row is tapped.
#pragma once

class VideoCellSubItem;

class VideoCellSubItemDelegate {
  public:
    virtual ~VideoCellSubItemDelegate() = default;
    virtual void videoItemDidClick(VideoCellSubItem& item) = 0;
};
