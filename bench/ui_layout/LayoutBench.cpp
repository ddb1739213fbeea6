// Cost of a full constraint layout pass: building the views is outside the timed part, each
// iteration moves a constraint and lays the tree out again.
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"

#include <benchmark/benchmark.h>

using namespace platform::ui;

namespace {

// A 320 x 568 screen with a scrolling column of `rows` rows, each with a label and a button.
struct Screen {
    // Owns the whole view tree; the scroll view and every row hang below it.
    std::shared_ptr<View> root;
    // Stays null when no constraint in root's list matches the search at the end of buildScreen;
    // the timed loop then only lays out again.
    std::shared_ptr<LayoutConstraint> top;
};

Screen buildScreen(int rows) {
    Screen s;
    s.root = View::make<View>();
    s.root->setFrame(Rect(0, 0, 320, 568));
    auto scroll = View::newAutoLayoutView<ScrollView>();
    s.root->addSubview(scroll);
    LayoutViews views{{"scroll", scroll}};
    // The chain is finished after the loop; with rows = 2 it reads
    // "V:|-top-[r0(==44)][r1(==44)]-10-|", with "top" supplied as metric 0.
    std::string chain = "V:|-top-";
    for (int i = 0; i < rows; ++i) {
        auto row = View::newAutoLayoutView();
        scroll->addSubview(row);
        auto label = View::newAutoLayoutView<Label>();
        label->setText("第" + std::to_string(i) + "集 标题文字");
        auto button = View::newAutoLayoutView();
        row->addSubview(label);
        row->addSubview(button);
        std::string n = "r" + std::to_string(i);
        // The map keeps every row added so far, so both the width format below and the final
        // vertical chain can name them.
        views[n] = row;
        LayoutViews inner{{"label", label}, {"button", button}};
        row->addConstraints(LayoutConstraint::constraintsWithVisualFormat("|-10-[label]-[button(==60)]-10-|",
                                                                          AlignAllCenterY, {}, inner));
        row->addConstraint(LayoutConstraint::constraintWithItem(
            button, LayoutAttribute::CenterY, LayoutRelation::Equal, row, LayoutAttribute::CenterY, 1, 0));
        // Each row gets its own width format, so the row count sets how many constraints root
        // holds.
        s.root->addConstraints(LayoutConstraint::constraintsWithVisualFormat("|[" + n + "(==320)]|",
                                                                             LayoutFormatNone, {}, views));
        chain += "[" + n + "(==44)]";
    }
    // With 12 rows the chain spans top + 12 × 44 + 10 = 538 points.
    chain += "-10-|";
    s.root->addConstraints(
        LayoutConstraint::constraintsWithVisualFormat(chain, AlignAllLeading, {{"top", 0}}, views));
    s.root->addConstraints(
        LayoutConstraint::constraintsWithVisualFormat("|[scroll]|", LayoutFormatNone, {}, views));
    s.root->addConstraints(
        LayoutConstraint::constraintsWithVisualFormat("V:|[scroll]|", LayoutFormatNone, {}, views));
    // Takes the last constraint in root's list with a Top first attribute, constant 0 and the
    // scroll view as second item; that is the one the timed loop moves.
    for (auto& c : s.root->constraints())
        if (c->firstAttribute() == LayoutAttribute::Top && c->constant() == 0 &&
            c->secondItem().viewPtr() == scroll.get())
            s.top = c;
    // The first layout happens here, outside the timed part, so iterations time only the relayout.
    s.root->layoutIfNeeded();
    return s;
}

void BM_ScrollingScreenLayout(benchmark::State& state) {
    // The argument from BENCHMARK's Arg list is the row count.
    Screen s = buildScreen(int(state.range(0)));
    double k = 0;
    for (auto _ : state) {
        // The constant alternates 8, 0, 8, …, so every iteration differs from the one before.
        k = k == 0 ? 8 : 0;
        if (s.top) s.top->setConstant(k);
        // Marks the root for layout so layoutIfNeeded does a full pass.
        s.root->setNeedsLayout();
        s.root->layoutIfNeeded();
        // Reads the scroll view's frame so the pass's result counts as used.
        benchmark::DoNotOptimize(s.root->subviews().front()->frame());
    }
}
// Row counts from 12 to 200 show how layout cost grows with the size of the tree.
BENCHMARK(BM_ScrollingScreenLayout)->Arg(12)->Arg(40)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// A list as a table shows it: rows placed by frames, each row's content placed by constraints.
void BM_FramedRowsLayout(benchmark::State& state) {
    auto list = View::make<View>();
    list->setFrame(Rect(0, 0, 320, 568));
    for (int i = 0; i < state.range(0); ++i) {
        auto row = View::make<View>();
        // Rows are stacked by frame, 100 points apart; row 3 starts at y = 300.
        row->setFrame(Rect(0, i * 100.0, 320, 100));
        list->addSubview(row);
        auto poster = View::newAutoLayoutView();
        auto title = View::newAutoLayoutView<Label>();
        auto line = View::newAutoLayoutView();
        title->setText("标题 " + std::to_string(i));
        for (auto& v : {poster, std::static_pointer_cast<View>(title), line})
            row->addSubview(v);
        LayoutViews views{{"view_poster", poster}, {"lb_title", title}, {"view_line", line}};
        LayoutMetrics m{{"kPadding", 10}, {"poster_w", 60}, {"poster_h", 80}, {"line_h", 0.6}};
        for (const char* f :
             {"|-kPadding-[view_poster(==poster_w)]-kPadding-[lb_title]-kPadding-|",
              "V:|-kPadding-[view_poster(==poster_h)]-kPadding-[view_line(==line_h)]|", "|[view_line]|"})
            row->addConstraints(LayoutConstraint::constraintsWithVisualFormat(f, LayoutFormatNone, m, views));
        row->addConstraint(LayoutConstraint::constraintWithItem(
            title, LayoutAttribute::CenterY, LayoutRelation::Equal, poster, LayoutAttribute::CenterY, 1, 0));
    }
    list->layoutIfNeeded();
    for (auto _ : state) {
        // Marks each row as well as the list, so every row's own constraints are laid out again,
        // not just the list.
        for (auto& row : list->subviews())
            row->setNeedsLayout();
        list->setNeedsLayout();
        list->layoutIfNeeded();
        // Reads the last row's poster frame so the pass's result counts as used.
        benchmark::DoNotOptimize(list->subviews().back()->subviews().front()->frame());
    }
}
BENCHMARK(BM_FramedRowsLayout)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
