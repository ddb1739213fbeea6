/*
 * Drives TextField and SearchBar with simulated taps, drags and typed text on a test window, and
 * checks the order of calls their delegates get. FieldLog and BarLog write each delegate call as a
 * string, so a test can compare the whole log at once. FieldLog can also refuse begin, end or one
 * given replacement. Ranges passed to delegates count characters, not bytes, and the multi-byte
 * text used here makes that visible. Text set from code goes around the delegate.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Touches.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

using namespace platform::ui;
using uitest::drag;
using uitest::tap;

namespace {

// Records each delegate call in log in call order, and answers with allowBegin, allowEnd and
// refuse, which the tests change between steps.
struct FieldLog : TextFieldDelegate {
    std::vector<std::string> log;
    bool allowBegin = true, allowEnd = true;
    std::string refuse; // replacement texts to refuse
    bool textFieldShouldBeginEditing(TextField&) override {
        log.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        log.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange r, const std::string& s) override {
        // Entries read "change location,length 'text'", with location and length counted in
        // characters.
        log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s +
                      "'");
        // A deletion arrives as an empty replacement and is always allowed; any other replacement
        // is refused only when it equals refuse exactly.
        return s.empty() || s != refuse;
    }
    bool textFieldShouldReturn(TextField&) override {
        log.push_back("return");
        return true;
    }
};

class TextFieldTest : public ::testing::Test {
  protected:
    // Each test gets a fresh window with the field at (10,10), 200 by 30, so a point such as
    // (50,20) hits the field.
    void SetUp() override {
        window = uitest::makeWindow();
        field = View::make<TextField>(Rect{10, 10, 200, 30});
        field->setDelegate(&del);
        window->addSubview(field);
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;
    FieldLog del;
};

TEST_F(TextFieldTest, TapFocusesTypingAsksTheDelegate) {
    int changed = 0;
    field->addTarget(
        this, [&](Control&) { ++changed; }, ControlEvent::EditingChanged);
    tap(*window, {50, 20});
    EXPECT_TRUE(field->isEditing());
    EXPECT_EQ(window->firstResponder(), field.get());
    // 视频 is two characters, so the next insertion point reported to the delegate is 2, not its
    // byte length.
    field->insertText("视频");
    del.refuse = "x";
    field->insertText("x"); // refused: the text stays
    // Removes the character before the caret: the delegate sees range 1,1 with empty text, which
    // leaves 视.
    field->deleteBackward();
    // A newline is not inserted: it reaches textFieldShouldReturn and fires no EditingChanged.
    field->insertText("\n");
    EXPECT_EQ(field->text(), "视");
    // Only the first insert and the delete count; the refused x and the newline add nothing.
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(del.log, (std::vector<std::string>{"shouldBegin", "didBegin", "change 0,0 '视频'",
                                                 "change 2,0 'x'", "change 1,1 ''", "return"}));
    // Text set from code asks nothing.
    del.log.clear();
    // setText goes around the delegate and fires no EditingChanged.
    field->setText("abc");
    EXPECT_TRUE(del.log.empty());
    EXPECT_EQ(changed, 2);
}

TEST_F(TextFieldTest, DelegateMayRefuseBeginAndEnd) {
    del.allowBegin = false;
    // The tap still asks shouldBegin, but the refusal leaves the window with no first responder.
    tap(*window, {50, 20});
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(window->firstResponder(), nullptr);

    del.allowBegin = true;
    EXPECT_TRUE(field->becomeFirstResponder());
    del.allowEnd = false;
    // A refused end keeps the field editing and first responder, and resign reports false.
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isEditing());
    del.allowEnd = true;
    EXPECT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(del.log.back(), "didEnd");
}

TEST_F(TextFieldTest, FocusMovesBetweenFields) {
    auto other = View::make<TextField>(Rect{10, 100, 200, 30});
    window->addSubview(other);
    field->becomeFirstResponder();
    // The point (50,110) lies in the second field (y 100 to 130), so focus moves and the first
    // field stops editing on its own.
    tap(*window, {50, 110});
    EXPECT_FALSE(field->isEditing());
    EXPECT_TRUE(other->isEditing());
    EXPECT_EQ(window->firstResponder(), other.get());
}

TEST_F(TextFieldTest, RangesCountCharactersNotBytes) {
    field->setText("下载中");
    // Range {1,1} is the second character, here the middle one, whatever its byte width.
    EXPECT_TRUE(field->replaceCharactersInRange({1, 1}, "x"));
    EXPECT_EQ(field->text(), "下x中");
    EXPECT_TRUE(field->replaceCharactersInRange({2, 99}, "")); // clamped to the end
    EXPECT_EQ(field->text(), "下x");
}

TEST_F(TextFieldTest, ClearButtonWhileEditing) {
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setText("abc");
    // In WhileEditing mode the button stays hidden until editing starts, even with text present.
    EXPECT_FALSE(field->clearButtonShown());
    field->becomeFirstResponder();
    ASSERT_TRUE(field->clearButtonShown());
    Rect c = field->clearButtonRect();
    // clearButtonRect is relative to the field, so the field's origin (10,10) is added to get a
    // window point.
    tap(*window, {10 + c.midX(), 10 + c.midY()});
    EXPECT_EQ(field->text(), "");
    EXPECT_LE(field->textRect().maxX(), 200);
}

TEST_F(TextFieldTest, DraggingATableDismissesTheKeyboardWhenAsked) {
    struct Rows : TableViewDataSource {
        int tableViewNumberOfRowsInSection(TableView&, int) override { return 50; }
        std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tv, IndexPath) override {
            auto c = tv.dequeueReusableCellWithIdentifier("c");
            return c ? c : TableViewCell::create(TableViewCellStyle::Default, "c");
        }
    } rows;
    // The table spans y 100 to 400; the drag below starts at y 350 inside it, clear of the field,
    // and moves up 150 points.
    auto table = View::make<TableView>(Rect{0, 100, 320, 300}, TableViewStyle::Plain);
    table->setDataSource(&rows);
    table->setKeyboardDismissMode(ScrollViewKeyboardDismissMode::OnDrag);
    window->addSubview(table);
    table->reloadData();
    field->becomeFirstResponder();
    drag(*window, {100, 350}, {100, 200});
    EXPECT_FALSE(field->isEditing());
}

struct BarLog : SearchBarDelegate {
    std::vector<std::string> log;
    void searchBarTextDidBeginEditing(SearchBar&) override { log.push_back("begin"); }
    // Rebuilds the text the field will hold by turning the character range into UTF-8 byte
    // offsets. For example, with 海 (3 bytes) and range 1,0, both offsets are 3, and 贼 is appended.
    bool searchBarShouldChangeTextInRange(SearchBar& bar, TextRange r, const std::string& s) override {
        // What the field will hold after the change.
        std::string t = bar.text();
        size_t from = TextField::byteOffset(t, r.location),
               to = TextField::byteOffset(t, r.location + r.length);
        log.push_back("will be '" + t.replace(from, to - from, s) + "'");
        return true;
    }
    void searchBarTextDidChange(SearchBar&, const std::string& t) override {
        log.push_back("changed '" + t + "'");
    }
    void searchBarSearchButtonClicked(SearchBar& bar) override {
        log.push_back("search '" + bar.text() + "'");
        // This resign is what ends editing after the return key in the test below.
        bar.resignFirstResponder();
    }
    void searchBarCancelButtonClicked(SearchBar&) override { log.push_back("cancel"); }
};

TEST(SearchBarTest, TypingSearchingAndCancel) {
    auto window = uitest::makeWindow();
    auto bar = View::make<SearchBar>(Rect{0, 20, 320, 44});
    BarLog del;
    bar->setDelegate(&del);
    bar->setPlaceholder("请输入关键字");
    bar->setShowsCancelButton(true);
    window->addSubview(bar);
    window->layoutIfNeeded();

    auto cancel = bar->cancelButton();
    ASSERT_FALSE(cancel->hidden());
    EXPECT_EQ(cancel->currentTitle(), "取消");
    EXPECT_LT(bar->searchField()->frame().maxX(), cancel->frame().minX());

    // The point (60,42) lies inside the bar (y 20 to 64) and, left of the cancel button, inside
    // its search field.
    tap(*window, {60, 42});
    ASSERT_TRUE(bar->isEditing());
    // Typing goes to whatever first responder the tap made, reached through TextInput instead of
    // the bar itself.
    auto* input = dynamic_cast<TextInput*>(window->firstResponder());
    ASSERT_NE(input, nullptr);
    input->insertText("海");
    input->insertText("贼");
    // The newline is reported as a search, not as a change, and BarLog's resign ends editing.
    input->insertText("\n");
    EXPECT_FALSE(bar->isEditing());
    // The cancel frame is in bar coordinates, so the bar's y of 20 is added. Cancel is still
    // reported after editing has ended.
    tap(*window, {cancel->frame().midX(), 20 + cancel->frame().midY()});
    EXPECT_EQ(del.log, (std::vector<std::string>{"begin", "will be '海'", "changed '海'", "will be '海贼'",
                                                 "changed '海贼'", "search '海贼'", "cancel"}));
}

} // namespace
