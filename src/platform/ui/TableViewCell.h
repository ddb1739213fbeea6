// One row of a table view: a content view with a text label, a detail label and an image view laid
// out by the cell's style, an accessory at the right, a selection background, a separator line, and
// the delete controls of editing.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellEditingStyle { None, Delete, Insert };
enum class TableViewCellSeparatorStyle { None, SingleLine };

class TableViewCell : public View {
  public:
    std::string className() const override { return "TableViewCell"; }

    static constexpr double kHorizontalMargin = 15;
    // A new cell's size, until the table places it.
    static constexpr double kDefaultWidth = 320, kDefaultHeight = 44;
    static constexpr double kDeleteButtonWidth = 74;
    // How long the delete button takes to open or close when the finger is not moving it.
    static constexpr double kRevealDuration = 0.25;
    static constexpr double kEditControlWidth = 38;
    static const char* const kDeleteTitle; // "删除"

    static std::shared_ptr<TableViewCell> create(TableViewCellStyle style,
                                                 const std::string& reuseIdentifier) {
        return make<TableViewCell>(style, reuseIdentifier);
    }

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    // Subviews go into the content view, which makes room for the accessory and editing controls.
    std::shared_ptr<View> contentView() const { return contentView_; }
    std::shared_ptr<Label> textLabel();
    // nullptr for the Default style, which has no detail text.
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);

    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s);
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    // Shown behind the content while the cell is selected or highlighted (unless the selection
    // style is None); a grey view unless the owner sets another.
    std::shared_ptr<View> selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<View> v);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on, bool animated);
    void setSelected(bool on) { setSelected(on, false); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on, bool animated);
    void setHighlighted(bool on) { setHighlighted(on, false); }

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool on, bool animated);
    void setEditing(bool on) { setEditing(on, false); }
    bool showingDeleteConfirmation() const { return showingDelete_; }
    // The revealed delete button ("删除" unless the table's delegate names another title).
    std::shared_ptr<View> deleteConfirmationButton() const { return deleteButton_; }
    // How much of the delete button shows (0 to its width): the content moves left as much.
    double deleteReveal() const { return revealed_; }

    // Called before the table hands the cell out again from its reuse queue.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void draw(cairo_t* cr) override;
    // The accessory and the editing control, drawn over the content (cell coordinates).
    void drawControls(cairo_t* cr);

    // --- set by the table that shows the cell
    void setSeparator(bool visible, EdgeInsets inset, Color color);
    // `reveal` is how much of the delete button shows: all of it when `showsDelete` unless a
    // finger holds it part way; it moves there over kRevealDuration when `animated`.
    void setEditingControls(TableViewCellEditingStyle style, bool showsDelete, const std::string& deleteTitle,
                            std::optional<double> reveal = std::nullopt, bool animated = false);
    // Which part of the cell a point (cell coordinates) falls on, for the table's tap handling.
    enum class Part { Content, EditControl, DeleteButton, Accessory };
    Part partAtPoint(Point p) const;

  protected:
    TableViewCell();
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    friend class View;

  private:
    void updateSelectionBackground();
    void layoutLabels(Rect content);
    Rect accessoryRect() const;
    double accessoryWidth() const;
    double editControlWidth() const;

    TableViewCellStyle style_ = TableViewCellStyle::Default;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Default;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> separatorView_;
    std::shared_ptr<View> controlsOverlay_;
    std::shared_ptr<View> deleteButton_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool editing_ = false;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
    bool showingDelete_ = false;
    double revealed_ = 0;
    bool separatorVisible_ = false;
    EdgeInsets separatorInset_;
};

} // namespace platform::ui
