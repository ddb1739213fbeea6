// The detail screen's actions: play dispatch by play method, the download picker, the update
// reminder with its post, the rating prompt, and the player's report that it closed.
#include "playback/DetailViewController.h"

#include "core/AppState.h"
#include "core/Communication.h"
#include "core/NSString_DES.h"
#include "core/PListHandle.h"
#include "core/VideoFavorite.h"
#include "download/DownloadControl.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "playback/DetailContent.h"
#include "playback/DetailReminderPosts.h"

using namespace platform::ui;
using json = platform::Json;

namespace {

// What a tap on an episode leads to, chosen from the episode's play method.
enum class PlayAction { Player, WebScene, OpenAddress, Nothing };

PlayAction actionFor(std::uint64_t playMethod) {
    // Methods 0, 3 and 4 all go to the built-in player; any unlisted value does nothing.
    switch (playMethod) {
    case 0:
    case 3:
    case 4:
        return PlayAction::Player;
    case 1:
        return PlayAction::WebScene;
    case 2:
        return PlayAction::OpenAddress;
    default:
        return PlayAction::Nothing;
    }
}

} // namespace

void DetailViewController::checkPlayMethod(const std::shared_ptr<VideoPlay>& episode) {
    if (!episode) return;
    // The network settings are checked before any play method, so a refused network shows a notice
    // and nothing opens.
    if (!DownloadControl::canPlayDownloadByNetworkConfigure()) {
        AlertView::create("提示", "当前设置不允许非wifi环境下观看或下载视频，请更改设置", nullptr, std::string("知道了"))
            ->show();
        return;
    }
    switch (actionFor(episode->playMethod())) {
    case PlayAction::Player: {
        PlayHandover handover;
        handover.videoInfo = videoInfo_;
        handover.siteInfo = currentSite_;
        handover.videoPlay = episode;
        // The screen hands itself over as the player's delegate, which is how playCompleted
        // reaches it when the player closes.
        handover.delegate = std::static_pointer_cast<PlayerDelegate>(self());
        performSegueWithIdentifier("toPlay", handover);
        break;
    }
    case PlayAction::WebScene:
        performSegueWithIdentifier("toWeb");
        break;
    case PlayAction::OpenAddress:
        // An episode without an address opens an empty string.
        Application::sharedApplication().openURL(episode->vodurl().value_or(""));
        break;
    case PlayAction::Nothing:
        break;
    }
}

void DetailViewController::btn_event_play() {
    // The episode comes from DetailContent::playButtonEpisode, which picks the history's episode
    // from the shown page or else the first one.
    const auto episode = DetailContent::playButtonEpisode(shownEpisodes(), history_);
    if (episode) checkPlayMethod(episode);
}

void DetailViewController::btn_event_toDwonload() {
    // Without any site there is nothing to download, so the picker never opens.
    if (sites_.empty()) return;
    DownloadHandover handover;
    handover.currentSite = currentSite_;
    handover.sites = sites_;
    handover.videoInfo = videoInfo_;
    handover.sitesTitle = sitesTitle_;
    performSegueWithIdentifier("toDownload", handover);
}

std::optional<std::string> DetailViewController::reminderId() const {
    // A reply without an id of its own, or naming another title, would give an entry that no
    // later tap or appearance can find again, and a post the operator cannot place.
    if (!videoInfo_ || !videoInfo_->vid() || videoInfo_->vid()->empty() || *videoInfo_->vid() != vid_)
        return std::nullopt;
    return vid_;
}

void DetailViewController::btn_event_favorite() {
    // Before the detail arrives, or for a title without its id, there is nothing to store or post.
    const auto id = reminderId();
    if (!id) return;
    // The flag flips first, and both the stored file and the post below follow the new value.
    isCollected_ = !isCollected_;
    // Entries are matched by their videoId, so adding and removing find the same stored entry for
    // this title.
    auto sameTitle = [id = *id](const json& entry) {
        return entry.is_object() && entry.value("videoId", json()) == json(id);
    };
    if (isCollected_) {
        // The title's fields under the names a stored favourite uses.
        const json entry = VideoFavorite::initWithDic(videoInfo_->toDictionary())->toDictionary();
        PListHandle::addObjectToArrayValueCheckBlock(kFavoriteFile, entry, sameTitle);
    } else {
        PListHandle::removeValueWithBlock(kFavoriteFile, sameTitle);
    }

    const std::string token = AppState::shared().appToken();
    // The reminder post is sent only with an app token; the favourite file changes either way.
    if (!token.empty()) {
        const auto& device = platform::Device::current();
        // The poster is created on first use and reused for later taps.
        if (!reminderPosts_) reminderPosts_ = DetailReminderPosts::create();
        reminderPosts_->post(json{
            {"v", device.shortVersion()},
            {"dt", NSString_DES::encryptUseDESWithkey(token, platform::Settings::envelopeKey()).value_or("")},
            {"a", isCollected_ ? "add" : "remove"},
            {"id", *id},
            {"bid", device.bundleIdentifier()}});
    }
    // The button image follows the new isCollected_ value.
    changeBtnImage();
}

std::string DetailViewController::storeReviewAddress() {
    return std::string(Application::kStoreScheme) +
           "://store/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" + kStoreId;
}

void DetailViewController::showRatingPromptIfDue() {
    if (!commentInfo_ || !videoInfo_) return;
    const json& info = *commentInfo_;
    // Reads a string field of the prompt info; missing fields and non-string values count as
    // absent.
    auto text = [&](const char* key) -> std::optional<std::string> {
        if (!info.is_object()) return std::nullopt;
        auto it = info.find(key);
        if (it == info.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    const auto title = text("title"), cancel = text("cancel"), ok = text("ok");
    // A prompt is only asked with words on it and on both of its buttons.
    if (!title || !cancel || !ok) return;
    const auto rated = platform::UserDefaults::standard().objectForKey(kRatedKey);
    const std::string id = videoInfo_->vid().value_or("");
    // A title already marked in the rated table is never asked about again.
    if (rated && rated->is_object() && rated->contains(id)) return;
    // The prompt is kept so that the button callback can tell it from other alerts that name this
    // screen as their delegate.
    ratingPrompt_ = AlertView::create(*title, "", this, cancel, {*ok});
    ratingPrompt_->show();
}

void DetailViewController::alertViewClickedButtonAtIndex(AlertView& alert, long buttonIndex) {
    // Button taps from any other alert are ignored here.
    if (&alert != ratingPrompt_.get()) return;
    if (buttonIndex == alert.cancelButtonIndex()) {
        // Declining the prompt leaves the detail screen.
        if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
        return;
    }
    Application::sharedApplication().openURL(storeReviewAddress());
    auto& defaults = platform::UserDefaults::standard();
    json rated = defaults.objectForKey(kRatedKey).value_or(json::object());
    // A stored value that is not an object is replaced by an empty table, not merged into.
    if (!rated.is_object()) rated = json::object();
    // The title is marked with the detail's own id when one exists, otherwise with the screen's
    // vid_.
    rated[videoInfo_ ? videoInfo_->vid().value_or("") : vid_] = "1";
    defaults.setObject(kRatedKey, rated);
    // The table is written out at once instead of waiting for a later save.
    defaults.synchronize();
}

void DetailViewController::playCompleted(std::shared_ptr<VideoInfo>, std::shared_ptr<SiteInfo>,
                                         std::shared_ptr<VideoPlay>) {
    // The closed player's arguments are not used; only the history tip is redone.
    historyTip();
}
