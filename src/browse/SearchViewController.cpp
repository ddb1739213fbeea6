/*
 * Drives one search screen along three paths. Typing schedules suggestion requests, and submitting
 * clears the results and requests search.php. Replies are told apart by their request key.
 * isSearchClicked_ switches between the paths: once set on submit, pending suggestion calls and
 * late ac.php replies do nothing until editing begins again. The suggestion and history overlay
 * lies above the results table and is hidden once results arrive or an entry is chosen. Delayed
 * calls and the overlay's completion capture this, so the destructor cancels them along with the
 * request.
 */
#include "browse/SearchViewController.h"

#include "browse/ListViewCell.h"
#include "core/ApiResponse.h"
#include "core/CommonFunction.h"
#include "core/Communication.h"
#include "core/PListHandle.h"
#include "frame/WeakRequestDelegate.h"
#include "platform/foundation/Timer.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <cstdio>

using namespace platform::ui;
using json = platform::Json;

namespace {

// Byte offset of code point `n` of UTF-8 text (the end when it has fewer).
size_t byteOffset(const std::string& text, size_t n) {
    // Each step passes one lead byte and then any continuation bytes (10xxxxxx); for "aéb" with n
    // = 2 it passes 'a' and the two bytes of 'é' and returns 3.
    size_t i = 0;
    while (i < text.size() && n > 0) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        --n;
    }
    return i;
}

} // namespace

std::string SearchViewController::textAfterChange(const std::string& text, TextRange range,
                                                  const std::string& replacement) {
    // Turns the code-point range into a byte range, with to never before from; for text "ab",
    // range {1, 0} and replacement "x", from = to = 1 and the result is "axb".
    const size_t from = byteOffset(text, range.location);
    const size_t to = std::max(from, byteOffset(text, range.location + range.length));
    std::string result = text.substr(0, from) + replacement + text.substr(to);
    static const std::string kSixPerEmSpace = "\u2006";
    // Searching again from the erase point removes every U+2006, including any the replacement
    // brought in.
    for (size_t at = result.find(kSixPerEmSpace); at != std::string::npos; at = result.find(kSixPerEmSpace, at))
        result.erase(at, kSixPerEmSpace.size());
    return result;
}

SearchViewController::~SearchViewController() {
    // Scheduled suggestion and initial searches capture this, so they are cancelled first; the
    // completion set in viewsetup also captures this and is cleared last.
    platform::DelayedCalls::cancelAll(this);
    cancelAd();
    if (comm_) comm_->cancelRequest();
    if (bar_searchBar_) bar_searchBar_->setDelegate(nullptr);
    if (dataTable_) {
        dataTable_->setDataSource(nullptr);
        dataTable_->setDelegate(nullptr);
    }
    if (searchController_) searchController_->setOnCompletion(nullptr);
}

void SearchViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    view().setBackgroundColor(Color::white());
    isSearchClicked_ = false;

    bar_searchBar_ = View::make<SearchBar>();
    bar_searchBar_->setPlaceholder("请输入关键字");
    bar_searchBar_->setShowsCancelButton(true);
    bar_searchBar_->setDelegate(this);
    if (auto cancel = bar_searchBar_->cancelButton()) {
        const Color blue = Color::rgba(0.01, 0.48, 0.98, 1);
        cancel->setTitle("取消");
        cancel->setTitle("取消", ControlStateHighlighted);
        cancel->setTitleColor(blue);
        cancel->setTitleColor(blue, ControlStateHighlighted);
    }
    navigationItem().setTitleView(bar_searchBar_);

    // Results start empty, while searchText_ may already hold a text that was set before loading.
    dataArray_ = json::array();
    auto self = std::dynamic_pointer_cast<SearchViewController>(shared_from_this());
    comm_ = Communication::init(WeakRequestDelegate<SearchViewController>::to(self));
    // The banner starts before viewsetup makes the list constraints; setBannerHeight skips
    // constraints that are still null.
    createAd();
    viewsetup();

    // A text handed in before loading is shown with the overlay hidden, then searched after
    // kInitialSearchDelay (0.5 s) through the same path as the search button.
    if (!searchText_.empty()) {
        bar_searchBar_->becomeFirstResponder();
        setSearchControllerHidden(true);
        bar_searchBar_->setText(searchText_);
        platform::DelayedCalls::perform(this, kInitialSearchDelay,
                                        [this] { searchBarSearchButtonClicked(*bar_searchBar_); });
    }
}

void SearchViewController::viewsetup() {
    dataTable_ = View::make<TableView>(TableViewStyle::Grouped);
    dataTable_->setTranslatesAutoresizingMaskIntoConstraints(false);
    dataTable_->setDataSource(this);
    dataTable_->setDelegate(this);
    dataTable_->setBackgroundColor(Color::clear());
    dataTable_->setKeyboardDismissMode(ScrollViewKeyboardDismissMode::OnDrag);
    CommonFunction::setExtraCellLineHidden(*dataTable_);
    view().addSubview(dataTable_);

    searchController_ = ViewController::make<SearchDownViewController>();
    searchController_->view(); // makes its table
    searchControllerView_ = searchController_->tableView();
    searchControllerView_->setKeyboardDismissMode(ScrollViewKeyboardDismissMode::OnDrag);
    searchControllerView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Needs searchControllerView_, taken just above; the history fills the overlay before it is
    // added to the view.
    showLocalSearchHistory();
    // Added after the results table, so the overlay lies above it.
    view().addSubview(searchControllerView_);

    // Choosing a suggestion or history entry puts it in the field, submits it and hides the
    // overlay.
    searchController_->setOnCompletion([this](const std::string& text, int) {
        bar_searchBar_->setText(text);
        searchBarSearchButtonClicked(*bar_searchBar_);
        setSearchControllerHidden(true);
    });

    const LayoutViews views{{"dataTable", dataTable_}, {"searchControllerView", searchControllerView_}};
    for (const char* format : {"V:[dataTable]|", "|[dataTable]|", "V:[searchControllerView]|", "|[searchControllerView]|"})
        view().addConstraints(LayoutConstraint::constraintsWithVisualFormat(format, LayoutFormatNone, {}, views));
    // Only the two tops are kept as members, so the banner code can push both lists down by its
    // height; the sides and bottoms are fixed by the formats above.
    tbConstraintTop_ = LayoutConstraint::constraintWithItem(dataTable_, LayoutAttribute::Top, LayoutRelation::Equal,
                                                            topLayoutGuide(), LayoutAttribute::Bottom, 1, 0);
    searchViewConstraintTop_ =
        LayoutConstraint::constraintWithItem(searchControllerView_, LayoutAttribute::Top, LayoutRelation::Equal,
                                             topLayoutGuide(), LayoutAttribute::Bottom, 1, 0);
    view().addConstraint(tbConstraintTop_);
    view().addConstraint(searchViewConstraintTop_);
}

void SearchViewController::viewWillAppear(bool animated) {
    BaseViewController::viewWillAppear(animated);
    logPageView("Search", true);
}

void SearchViewController::viewDidAppear(bool animated) {
    BaseViewController::viewDidAppear(animated);
    // The cancel button of this field never disables itself, so watching it only keeps it usable.
    if (auto cancel = bar_searchBar_->cancelButton()) cancel->setEnabled(true);
    isAddObserver_ = true;
    // showKeyboard_ comes from the handover and raises the keyboard once only.
    if (showKeyboard_) {
        bar_searchBar_->becomeFirstResponder();
        showKeyboard_ = false;
    }
}

void SearchViewController::viewWillDisappear(bool animated) {
    BaseViewController::viewWillDisappear(animated);
    // Scheduled searches stay: the first search of a given text still runs when the screen is
    // left before it; only the screen's end cancels them.
    if (!isAddObserver_) return;
    isAddObserver_ = false;
    bar_searchBar_->resignFirstResponder();
    logPageView("Search", false);
}

void SearchViewController::tbLoading() {
    const double width = Screen::mainScreen().uprightWidth();
    // A 40-point header with the spinner centred, as wide as the upright screen.
    view_tb_loading_ = View::make<View>(Rect(0, 0, width, 40));
    auto spinner = View::make<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    spinner->setCenter({width / 2, 20});
    spinner->startAnimating();
    view_tb_loading_->addSubview(spinner);
    dataTable_->setTableHeaderView(view_tb_loading_);
}

void SearchViewController::tbEndLoading() {
    view_tb_loading_.reset();
    // Replaces the spinner with a header 0.01 high rather than removing the header.
    dataTable_->setTableHeaderView(View::make<View>(Rect(0, 0, Screen::mainScreen().uprightWidth(), 0.01)));
}

void SearchViewController::setSearchControllerHidden(bool hidden) {
    searchControllerView_->setHidden(hidden);
}

void SearchViewController::showLocalSearchHistory() {
    std::vector<std::string> entries;
    for (const auto& entry : PListHandle::getAllValues(kHistoryFile, -1)) {
        // At most kHistoryShown (30) strings are shown, in the file's order; entries that are not
        // strings are skipped and do not count.
        if (static_cast<int>(entries.size()) == kHistoryShown) break;
        if (entry.is_string()) entries.push_back(entry.get<std::string>());
    }
    searchController_->setDataArray(std::move(entries));
    setSearchControllerHidden(false);
    searchControllerView_->reloadData();
}

void SearchViewController::request(const char* script, const std::string& text) {
    // Only one request runs at a time. script is passed as the request's key, which replies are
    // matched against as "search.php" or "ac.php". A URL that cannot be built is sent as an empty
    // string.
    comm_->cancelRequest();
    comm_->startRequestGet(Communication::buildUrl(script, 0).value_or(""), script,
                           json{{"q", text}});
}

void SearchViewController::doSearch(const std::optional<std::string>& text) {
    // After a submit, suggestion calls still scheduled do nothing until editing begins again.
    if (isSearchClicked_) return;
    // No text given means the field's current text.
    const std::string query = text ? *text : bar_searchBar_->text();
    if (query.empty()) {
        // A suggestion reply still on its way would cover the history.
        comm_->cancelRequest();
        showLocalSearchHistory();
        return;
    }
    request("ac.php", query);
}

void SearchViewController::searchBarTextDidBeginEditing(SearchBar&) {
    // Editing again lets suggestions through.
    isSearchClicked_ = false;
}

bool SearchViewController::searchBarShouldChangeTextInRange(SearchBar& bar, TextRange range,
                                                            const std::string& replacement) {
    // The field has not changed yet, so the text it will hold is worked out here. An empty result
    // schedules nothing, since searchBarTextDidChange covers that case.
    const std::string text = textAfterChange(bar.text(), range, replacement);
    if (!text.empty()) platform::DelayedCalls::perform(this, kSuggestDelay, [this, text] { doSearch(text); });
    return true;
}

void SearchViewController::searchBarTextDidChange(SearchBar&, const std::string&) {
    // After a zero delay, runs with the field's text as it then stands; this is how an emptied
    // field brings back the history.
    platform::DelayedCalls::perform(this, 0, [this] { doSearch(std::nullopt); });
}

void SearchViewController::searchBarSearchButtonClicked(SearchBar& bar) {
    // Set even when the field is empty, which blocks suggestions until editing starts again.
    isSearchClicked_ = true;
    const std::string text = bar.text();
    if (text.empty()) return;
    bar.resignFirstResponder();
    searchText_ = text;
    // Old results go and a fresh spinner shows; tbEndLoading first drops any spinner left from an
    // earlier search.
    dataArray_ = json::array();
    dataTable_->reloadData();
    tbEndLoading();
    tbLoading();
    PListHandle::addObjectToArrayValue(kHistoryFile, text);
    request("search.php", text);
}

void SearchViewController::searchBarCancelButtonClicked(SearchBar&) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SearchViewController::apiRequestDidSucceed(std::shared_ptr<ApiResponse> response, Communication&) {
    if (!response) return;
    const std::string key = response->requestKey().value_or("");
    const json data = response->data().value_or(json());
    if (key == "search.php") {
        tbEndLoading();
        // Results are appended to the array emptied at submit; entries that are not objects are
        // dropped.
        if (data.is_array())
            for (const auto& entry : data)
                if (entry.is_object()) dataArray_.push_back(entry);
        dataTable_->reloadData();
        setSearchControllerHidden(true);
    } else if (key == "ac.php") {
        if (isSearchClicked_) return; // a late suggestion must not cover the results
        std::vector<std::string> entries;
        // Suggestions that are not strings are dropped, and the overlay shows again even if it was
        // hidden.
        if (data.is_array())
            for (const auto& entry : data)
                if (entry.is_string()) entries.push_back(entry.get<std::string>());
        searchController_->setDataArray(std::move(entries));
        searchControllerView_->reloadData();
        setSearchControllerHidden(false);
    }
}

void SearchViewController::apiRequestDidFailed(std::shared_ptr<ApiResponse> response, Communication&) {
    std::fprintf(stderr, "%s\n", response ? response->toDictionary().dump().c_str() : "(null)");
    // Takes the spinner down only when one shows.
    if (view_tb_loading_) tbEndLoading();
}

int SearchViewController::tableViewNumberOfRowsInSection(TableView&, int) {
    return static_cast<int>(dataArray_.size());
}

std::optional<double> SearchViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    return ListViewCell::customHeightForCell();
}

std::shared_ptr<TableViewCell> SearchViewController::tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<ListViewCell>(table.dequeueReusableCellWithIdentifier("LIST_CELL"));
    if (!cell) cell = ListViewCell::initWithStyle(TableViewCellStyle::Default, "LIST_CELL");
    if (path.row >= 0 && path.row < static_cast<int>(dataArray_.size())) cell->valueForCell(dataArray_[path.row]);
    return cell;
}

void SearchViewController::tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int>(dataArray_.size())) return;
    // A missing or null id becomes an empty string. A string id passes as it is, and any other
    // value passes as its JSON text, so 42 becomes "42".
    const json& id = dataArray_[path.row].contains("id") ? dataArray_[path.row]["id"] : json();
    performSegueWithIdentifier("toDetail", DetailHandover{id.is_string() ? id.get<std::string>() : id.is_null() ? "" : id.dump()});
}
