// Constraint layout: visual formats, single constraints, priorities and intrinsic sizes, checked
// against frames worked out by hand for the screens' own layouts.
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace platform::ui;

namespace {

using C = LayoutConstraint;
using A = LayoutAttribute;
using R = LayoutRelation;

std::shared_ptr<View> container(double w, double h) {
    auto v = View::make<View>();
    v->setFrame(Rect(0, 0, w, h));
    return v;
}

void addVfl(View& holder, const std::string& f, const LayoutViews& views, const LayoutMetrics& metrics = {},
            LayoutFormatOptions opts = LayoutFormatNone) {
    std::string error;
    auto cs = C::constraintsWithVisualFormat(f, opts, metrics, views, &error);
    ASSERT_FALSE(cs.empty()) << f << ": " << error;
    holder.addConstraints(cs);
}

} // namespace

// The bottom-sheet menu: a 260-high panel held below the bottom edge by a constant that later
// becomes 0, with a title bar, a list and a cancel button stacked inside it.
TEST(Layout, BottomSheetPanelSlidesWithItsConstant) {
    auto menu = container(320, 568);
    auto panel = View::newAutoLayoutView();
    auto title = View::newAutoLayoutView(), items = View::newAutoLayoutView(),
         cancel = View::newAutoLayoutView();
    auto lbTitle = View::newAutoLayoutView<Label>();
    lbTitle->setText("请选视频来源");
    menu->addSubview(panel);
    for (auto& v : {title, items, cancel})
        panel->addSubview(v);
    title->addSubview(lbTitle);
    LayoutViews views{{"view_panel", panel},
                      {"view_title", title},
                      {"tb_items", items},
                      {"btn_dismiss", cancel},
                      {"lb_title", lbTitle}};
    addVfl(*menu, "|[view_panel]|", views);
    panel->addConstraint(C::constraintWithItem(panel, A::Height, R::Equal, {}, A::NotAnAttribute, 1, 260));
    auto bottom = C::constraintWithItem(panel, A::Bottom, R::Equal, menu, A::Bottom, 1, 260);
    menu->addConstraint(bottom);
    addVfl(*panel, "V:|[view_title(==lb_height)][tb_items][btn_dismiss(==btn_height)]|", views,
           {{"lb_height", 40}, {"btn_height", 40}}, AlignAllLeading | AlignAllTrailing);
    addVfl(*panel, "|[view_title]|", views);
    addVfl(*title, "|-15-[lb_title]|", views);
    title->addConstraint(C::constraintWithItem(lbTitle, A::CenterY, R::Equal, title, A::CenterY, 1, 0));

    menu->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), Rect(0, 568, 320, 260));
    EXPECT_EQ(title->frame(), Rect(0, 0, 320, 40));
    EXPECT_EQ(items->frame(), Rect(0, 40, 320, 180));
    EXPECT_EQ(cancel->frame(), Rect(0, 220, 320, 40));
    EXPECT_EQ(lbTitle->frame().x(), 15);
    EXPECT_EQ(lbTitle->frame().width(), 305);
    EXPECT_DOUBLE_EQ(lbTitle->frame().midY(), 20);

    bottom->setConstant(0);
    EXPECT_TRUE(menu->needsLayout());
    menu->layoutIfNeeded();
    EXPECT_EQ(panel->frame(), Rect(0, 308, 320, 260));
    EXPECT_EQ(items->frame(), Rect(0, 40, 320, 180));
}

// A screen in a navigation stack hangs its content under the top layout guide (status bar and
// bar: 64 points), with a footer pinned to the bottom.
TEST(Layout, TopLayoutGuideInNavigationStack) {
    auto window = View::make<Window>();
    auto screen = ViewController::make();
    auto nav = NavigationController::create(screen);
    window->setRootViewController(nav);
    View& root = screen->view();
    auto seg = View::newAutoLayoutView(), table = View::newAutoLayoutView(), tip = View::newAutoLayoutView();
    auto mem = View::newAutoLayoutView<Label>();
    mem->setText("已用 1.2G");
    for (auto& v : {seg, table, tip})
        root.addSubview(v);
    tip->addSubview(mem);
    LayoutViews views{{"topGuide", screen->topLayoutGuide()},
                      {"seg_control", seg},
                      {"tb_local", table},
                      {"view_tip", tip},
                      {"lb_mem", mem}};
    addVfl(root, "V:[topGuide][seg_control(==35)][tb_local][view_tip(==30)]|", views, {},
           AlignAllLeading | AlignAllTrailing);
    addVfl(root, "|[view_tip]|", views);
    addVfl(root, "|-10-[lb_mem]-10-|", views);
    root.addConstraint(C::constraintWithItem(mem, A::CenterY, R::Equal, tip, A::CenterY, 1, 0));
    window->layoutIfNeeded();
    EXPECT_EQ(seg->frame(), Rect(0, 64, 320, 35));
    EXPECT_EQ(table->frame(), Rect(0, 99, 320, 439));
    EXPECT_EQ(tip->frame(), Rect(0, 538, 320, 30));
    EXPECT_EQ(mem->frame().x(), 10);
    EXPECT_EQ(mem->frame().width(), 300);

    // Without the bar the guide ends under the status bar.
    nav->setNavigationBarHidden(true);
    window->layoutIfNeeded();
    EXPECT_EQ(seg->frame(), Rect(0, 20, 320, 35));
}

TEST(Layout, VisualFormatCases) {
    struct Case {
        const char* name;
        std::vector<const char*> formats;
        Rect a, b;
    };
    // Container 320 x 100 with two views a and b; metrics m = 12, w = 300.
    const Case cases[] = {
        {"standard spacing: 20 to edges, 8 between",
         {"|-[a]-[b(==50)]-|", "V:|[a(==10)]", "V:|[b(==10)]"},
         {20, 0, 222, 10},
         {250, 0, 50, 10}},
        {"metrics and flush",
         {"|-m-[a(==w)]", "[a][b]|", "V:|-m-[a(==10)]-m-[b(==a)]"},
         {12, 12, 300, 10},
         {312, 34, 8, 10}},
        {"greater-or-equal gap keeps its minimum under pressure",
         {"|[a(>=100)]-(>=50)-[b(==200@750)]|", "V:|[a(10)]", "V:|[b(10)]"},
         {0, 0, 100, 10},
         {150, 0, 170, 10}},
        {"optional width gives way to required edges",
         {"|[a(==w@500)]|", "V:|[a(==10)]", "|[b(40)]", "V:[b(20)]|"},
         {0, 0, 320, 10},
         {0, 80, 40, 20}},
        {"width equal to another view",
         {"|-10-[a]-10-[b(==a)]-10-|", "V:|[a(==10)]", "V:|[b(==a)]"},
         {10, 0, 145, 10},
         {165, 0, 145, 10}},
        {"contradicting required rows: the least broken answer",
         {"|[a(==400)]|", "V:|[a(==10)]", "|-[b(==100)]-|", "V:[b(==10)]|", "[b(<=50)]"},
         {0, 0, 320, 10},
         {20, 90, 100, 10}},
        {"upper and lower bounds",
         {"|[a(>=30,<=60)]", "[b(<=500)]|", "V:|[a(==10)]", "V:[b(==10)]|", "|-100-[b]"},
         {0, 0, 30, 10},
         {100, 90, 220, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = container(320, 100);
        auto a = View::newAutoLayoutView(), b = View::newAutoLayoutView();
        box->addSubview(a);
        box->addSubview(b);
        for (auto* f : c.formats)
            addVfl(*box, f, {{"a", a}, {"b", b}}, {{"m", 12}, {"w", 300}});
        box->layoutIfNeeded();
        EXPECT_EQ(a->frame(), c.a);
        EXPECT_EQ(b->frame(), c.b);
    }
}

TEST(Layout, InvalidFormatsAnswerNothingWithAReason) {
    auto box = container(100, 100);
    auto a = View::newAutoLayoutView();
    box->addSubview(a);
    for (const char* f : {"|[missing]|", "|-x-[a]", "[a", "|-10-", "H:[a]-[a]-", "[a(==10@)]"}) {
        std::string error;
        EXPECT_TRUE(C::constraintsWithVisualFormat(f, LayoutFormatNone, {}, {{"a", a}}, &error).empty()) << f;
        EXPECT_FALSE(error.empty()) << f;
    }
    auto loose = View::newAutoLayoutView();
    std::string error;
    EXPECT_TRUE(
        C::constraintsWithVisualFormat("|[a]|", LayoutFormatNone, {}, {{"a", loose}}, &error).empty());
}

// Centring, multipliers, intrinsic sizes with hugging against compression.
TEST(Layout, SingleConstraintsAndIntrinsicSizes) {
    auto box = container(320, 200);
    auto square = View::newAutoLayoutView();
    box->addSubview(square);
    box->addConstraints({
        C::constraintWithItem(square, A::CenterX, R::Equal, box, A::CenterX, 1, 0),
        C::constraintWithItem(square, A::CenterY, R::Equal, box, A::CenterY, 1, -10),
        C::constraintWithItem(square, A::Width, R::Equal, box, A::Width, 0.25, 0),
        C::constraintWithItem(square, A::Height, R::Equal, square, A::Width, 1, 0),
    });
    auto label = View::newAutoLayoutView<Label>();
    label->setText("标题");
    auto button = View::newAutoLayoutView();
    box->addSubview(label);
    box->addSubview(button);
    addVfl(*box, "|-10-[label]-[button(==60)]-10-|", {{"label", label}, {"button", button}});
    addVfl(*box, "V:|[label]", {{"label", label}});
    box->layoutIfNeeded();
    EXPECT_EQ(square->frame(), Rect(120, 50, 80, 80));
    // The label is stretched past its text (hugging is weak) and keeps its text height.
    EXPECT_EQ(label->frame().width(), 232);
    EXPECT_EQ(label->frame().height(), label->intrinsicContentSize().height);
    EXPECT_GT(label->frame().height(), 0);

    // Pinned to the left only, the label takes the size of its text and grows with it.
    auto tag = View::newAutoLayoutView<Label>();
    tag->setText("短");
    box->addSubview(tag);
    addVfl(*box, "H:|[tag]", {{"tag", tag}});
    addVfl(*box, "V:[tag]|", {{"tag", tag}});
    box->layoutIfNeeded();
    double narrow = tag->frame().width();
    EXPECT_EQ(narrow, tag->intrinsicContentSize().width);
    EXPECT_EQ(tag->frame().maxY(), 200);
    tag->setText("长一些的文字");
    box->layoutIfNeeded();
    EXPECT_GT(tag->frame().width(), narrow * 3);
}

// Views that keep their frames (translating them into constraints) are fixed points for the
// others; views in no constraint keep whatever frame they were given.
TEST(Layout, FramedViewsAnchorConstrainedOnes) {
    auto box = container(320, 480);
    auto framed = View::make<View>();
    framed->setFrame(Rect(30, 40, 100, 50));
    auto follower = View::newAutoLayoutView();
    auto loose = View::newAutoLayoutView();
    loose->setFrame(Rect(5, 6, 7, 8));
    for (auto& v : {framed, follower, loose})
        box->addSubview(v);
    box->addConstraints({
        C::constraintWithItem(follower, A::Top, R::Equal, framed, A::Bottom, 1, 8),
        C::constraintWithItem(follower, A::Left, R::Equal, framed, A::Left, 1, 0),
        C::constraintWithItem(follower, A::Width, R::Equal, framed, A::Width, 1, 0),
        C::constraintWithItem(follower, A::Height, R::Equal, {}, A::NotAnAttribute, 1, 20),
    });
    box->layoutIfNeeded();
    EXPECT_EQ(follower->frame(), Rect(30, 98, 100, 20));
    EXPECT_EQ(loose->frame(), Rect(5, 6, 7, 8));

    // Removing a view takes the constraints about it with it.
    follower->removeFromSuperview();
    EXPECT_TRUE(box->constraints().empty());
}

// A scroll view's edges, seen from its content, are the content's edges: the content's
// constraints decide the content size. A square header on a 320-wide screen, with the scroll view
// starting 100 points above the screen's top and the poster 110 down the header.
TEST(Layout, ScrollContentSizeComesFromItsConstraints) {
    auto root = container(320, 568);
    auto scroll = View::newAutoLayoutView<ScrollView>();
    auto header = View::newAutoLayoutView(), intro = View::newAutoLayoutView();
    auto poster = View::newAutoLayoutView(), info = View::newAutoLayoutView();
    root->addSubview(scroll);
    scroll->addSubview(header);
    scroll->addSubview(intro);
    header->addSubview(poster);
    header->addSubview(info);
    LayoutViews views{{"scroll_main", scroll},
                      {"img_view_header", header},
                      {"view_intro", intro},
                      {"img_poster", poster},
                      {"view_info", info}};
    LayoutMetrics m{
        {"m_w", 320},      {"cover_h", 320},  {"cover_y", 220 - 320}, {"poster_y", 110},
        {"poster_w", 138}, {"poster_h", 200}, {"kPadding", 10},       {"view_info_w", 320 - 138 - 30}};
    addVfl(*root, "|[scroll_main(==m_w@500)]|", views, m);
    addVfl(*root, "V:|-(cover_y)-[scroll_main]|", views, m);
    addVfl(*root, "|[img_view_header(==m_w)]|", views, m);
    addVfl(*root, "V:|[img_view_header(==cover_h)][view_intro(==50)]-10-|", views, m,
           AlignAllLeading | AlignAllTrailing);
    addVfl(*root, "|-kPadding-[img_poster(==poster_w)]-kPadding-[view_info(==view_info_w)]-kPadding-|", views,
           m, AlignAllTop | AlignAllBottom);
    addVfl(*root, "V:|-poster_y-[img_poster(==poster_h)]", views, m);
    root->layoutIfNeeded();
    EXPECT_EQ(scroll->frame(), Rect(0, -100, 320, 668));
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 320));
    EXPECT_EQ(intro->frame(), Rect(0, 320, 320, 50));
    EXPECT_EQ(scroll->contentSize(), (platform::Size{320, 380}));
    EXPECT_EQ(poster->frame(), Rect(10, 110, 138, 200));
    EXPECT_EQ(info->frame(), Rect(158, 110, 152, 200));
    // Scrolling does not move the content within the content area.
    scroll->setContentOffset({0, 40});
    scroll->setNeedsLayout();
    root->setNeedsLayout();
    root->layoutIfNeeded();
    EXPECT_EQ(intro->frame(), Rect(0, 320, 320, 50));
    // Laid out from the scrolled view itself, too.
    scroll->setNeedsLayout();
    scroll->layoutIfNeeded();
    EXPECT_EQ(intro->frame(), Rect(0, 320, 320, 50));
    EXPECT_EQ(info->frame(), Rect(158, 110, 152, 200));
    EXPECT_EQ(scroll->contentSize(), (platform::Size{320, 380}));
}

// A multi-line label without a preferred width wraps at the width the constraints give it.
TEST(Layout, MultiLineLabelWrapsAtItsSolvedWidth) {
    auto box = container(200, 400);
    auto intro = View::newAutoLayoutView<Label>();
    intro->setFont(Font::systemFontOfSize(14));
    intro->setNumberOfLines(0);
    intro->setText("简介：这是一段足够长的文字，放在两百点宽的框里一定要折成好几行才能显示完整。");
    box->addSubview(intro);
    addVfl(*box, "|-10-[intro]-10-|", {{"intro", intro}});
    addVfl(*box, "V:|-10-[intro]", {{"intro", intro}});
    box->layoutIfNeeded();
    double oneLine = TextMeasure::lineHeight(Font::systemFontOfSize(14));
    EXPECT_EQ(intro->frame().width(), 180);
    EXPECT_GT(intro->frame().height(), 2.5 * oneLine);
    EXPECT_EQ(intro->frame().height(), TextMeasure::measure(intro->text(), intro->textStyle(), 180).height);
}

// A view that sizes a framed child in its own layoutSubviews gets the child's constrained content
// laid out again within the same pass.
TEST(Layout, ContentFollowsAChildResizedByCustomLayout) {
    struct Holder : View {
        std::shared_ptr<View> child;
        void layoutSubviews() override {
            View::layoutSubviews();
            child->setFrame(Rect(0, 0, bounds().width() / 2, 40));
        }
    };
    auto root = container(300, 300);
    auto holder = View::newAutoLayoutView<Holder>();
    holder->child = View::make<View>();
    holder->child->setFrame(Rect(0, 0, 10, 40));
    auto inner = View::newAutoLayoutView();
    root->addSubview(holder);
    holder->addSubview(holder->child);
    holder->child->addSubview(inner);
    addVfl(*root, "|[holder]|", {{"holder", holder}});
    addVfl(*root, "V:|[holder(==100)]", {{"holder", holder}});
    addVfl(*holder->child, "|-5-[inner]-5-|", {{"inner", inner}});
    addVfl(*holder->child, "V:|[inner]|", {{"inner", inner}});
    root->layoutIfNeeded();
    EXPECT_EQ(holder->child->frame(), Rect(0, 0, 150, 40));
    EXPECT_EQ(inner->frame(), Rect(5, 0, 140, 40));
}

// Where the constraints leave a choice (two widths that share 100 points, each wanting to stay
// at 30), the answer follows the tree, never where the views happen to lie in memory.
TEST(Layout, SameFramesWhateverTheAllocationOrder) {
    auto layOut = [](bool firstAllocatedHigher) {
        auto box = container(320, 100);
        auto first = View::newAutoLayoutView(), second = View::newAutoLayoutView();
        if ((first.get() > second.get()) != firstAllocatedHigher) std::swap(first, second);
        first->setFrame(Rect(10, 0, 30, 20));
        second->setFrame(Rect(40, 30, 30, 20));
        box->addSubview(first);
        box->addSubview(second);
        box->addConstraint(C::constraintWithItem(first, A::Width, R::Equal, second, A::Width, -1, 100));
        box->layoutIfNeeded();
        return std::vector<Rect>{first->frame(), second->frame()};
    };
    auto frames = layOut(false);
    EXPECT_EQ(frames[0].width() + frames[1].width(), 100);
    EXPECT_EQ(frames, layOut(true));
}

// Content that wraps (a multi-line label, a custom view of tags that flow onto more lines as the
// width shrinks) gets the height that goes with the width the constraints give it.
TEST(Layout, HeightFollowsTheSolvedWidth) {
    struct Tags : View {
        // Ten 50-wide tags on 30-high lines.
        double heightForWidth(double w) const override {
            int perLine = std::max(1, int(w / 50));
            return std::ceil(10.0 / perLine) * 30;
        }
    };
    auto label = View::newAutoLayoutView<Label>();
    label->setFont(Font::systemFontOfSize(14));
    label->setNumberOfLines(0);
    label->setText("简介：这是一段足够长的文字，放在两百点宽的框里一定要折成好几行才能显示完整。");
    const std::pair<std::shared_ptr<View>, std::vector<double>> cases[] = {
        {View::newAutoLayoutView<Tags>(), {120, 60, 300}},
        {label, {TextMeasure::measure(label->text(), label->textStyle(), 180).height,
                 TextMeasure::measure(label->text(), label->textStyle(), 280).height,
                 TextMeasure::measure(label->text(), label->textStyle(), 30).height}},
    };
    for (const auto& [view, heights] : cases) {
        SCOPED_TRACE(view->className());
        auto box = container(200, 400);
        box->addSubview(view);
        addVfl(*box, "|-10-[v]-10-|", {{"v", view}});
        addVfl(*box, "V:|-10-[v]", {{"v", view}});
        const double widths[] = {200, 300, 50};
        for (size_t i = 0; i < 3; ++i) {
            box->setFrame(Rect(0, 0, widths[i], 400));
            box->layoutIfNeeded();
            EXPECT_EQ(view->frame(), Rect(10, 10, widths[i] - 20, heights[i])) << widths[i];
        }
    }
}
