// How the player turns its episode into a media address and starts it: a definition's address or
// the stream address, a page searched by the stream-address finder, the MP4 section request, a
// downloaded MP4 file, or a downloaded segmented episode through the local playback server.
#include <cstdio>
#include <filesystem>

#include "core/CommonFunction.h"
#include "core/Communication.h"
#include "core/PageFetchSites.h"
#include "core/SiteInfo.h"
#include "core/VideoInfo.h"
#include "core/VideoPlay.h"
#include "download/DownloadControl.h"
#include "download/LocalPlaylist.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "playback/PlayerRules.h"
#include "playback/PlayerSession.h"
#include "playback/PlayerViewController.h"

std::string PlayerViewController::episodeSite() const {
    return siteInfo_ ? siteInfo_->site().value_or("") : "";
}

std::string PlayerViewController::episodeVid() const {
    return videoInfo_ ? videoInfo_->vid().value_or("") : "";
}

std::string PlayerViewController::episodeNumber() const {
    return std::to_string(videoPlay_ ? videoPlay_->number() : 0);
}

std::string PlayerViewController::episodeKey() const {
    return CommonFunction::m3u8MD5(episodeVid(), episodeSite(), episodeNumber());
}

void PlayerViewController::playVideo() {
    startTimer_.cancel(); // a direct call stands for the scheduled one
    if (closed_ || !videoPlay_) return;
    if (isLocal_) {
        if (videoPlay_->isMp4())
            currentPlayUrl_ = localMp4Path();
        else {
            startLocalHttpServer();
            currentPlayUrl_ = videoPlay_->m3u8();
        }
        startTimer_.start(kLocalStartDelay, [this] { createAvPlayer(); });
        return;
    }
    switch (videoPlay_->playMethod()) {
    case 0:
        getPlayUrl();
        createAvPlayer();
        break;
    case 3:
        fetchPlayUrl();
        break;
    case 4:
        fetchMp4Section();
        break;
    default:
        break; // nothing plays; the overlay stays until the person closes the player
    }
}

std::optional<std::string> PlayerViewController::localMp4Path() const {
    if (!DownloadControl::isSafeEpisode(episodeSite(), episodeVid(), episodeNumber())) return std::nullopt;
    const std::string final =
        DownloadControl::videoDocFilePathforSite(episodeSite(), episodeVid(), episodeNumber()) + "/" +
        episodeKey() + ".mp4";
    const std::string partial = final + ".download.mp4";
    // A record from the history may be older than the download: take whichever file is there.
    const std::string& preferred = localCompleted_ ? final : partial;
    const std::string& other = localCompleted_ ? partial : final;
    std::error_code ec;
    if (!std::filesystem::exists(preferred, ec) && std::filesystem::exists(other, ec)) return other;
    return preferred;
}

void PlayerViewController::getPlayUrl() {
    if (!videoPlay_) return;
    std::optional<std::string> address;
    const auto& table = videoPlay_->play_urls();
    const auto codes = PlayerRules::definitionCodes(table);
    if (table && !table->is_null() && codes.empty()) {
        // A definition table without addresses leaves none: the start shows the load failure.
        btn_definition_->setHidden(true);
    } else if (!codes.empty()) {
        // A switch restarts only a direct address, so only then is the button offered.
        btn_definition_->setHidden(videoPlay_->playMethod() != 0);
        auto& defaults = platform::UserDefaults::standard();
        auto stored = defaults.stringForKey(kDefinitionKey);
        if (!stored) {
            stored = kDefaultDefinition;
            defaults.setObject(kDefinitionKey, *stored);
            defaults.synchronize();
        }
        const auto choice = PlayerRules::chooseDefinition(videoPlay_->play_urls(), *stored);
        defintionKey_ = choice->code;
        address = choice->address;
        btn_definition_->setTitle(PlayerRules::definitionName(choice->code).value_or(""));
        buildDefinitionView();
    } else {
        address = videoPlay_->m3u8();
    }
    currentPlayUrl_ = address;
}

void PlayerViewController::startLocalHttpServer() {
    localServerFailed_ = true;
    if (!DownloadControl::isSafeEpisode(episodeSite(), episodeVid(), episodeNumber())) {
        videoPlay_->setM3u8(std::nullopt);
        return;
    }
    videoPlay_->setM3u8(std::string(LocalPlaylist::kServerBase) + "/" + episodeSite() + "/" + episodeVid() +
                        "/" + episodeNumber() + "/" + std::string(LocalPlaylist::kFileName));
    videoPlay_->setPlayMethod(0);
    std::string error;
    if (session_->startLocalServer(platform::Paths::documents() + "/http/", kLocalServerPort, &error)) {
        std::printf("Start the http server\n");
        localServerFailed_ = false;
    } else {
        // Whatever else answers on the port must not be played from.
        std::printf("Error starting HTTP Server: %s\n", error.c_str());
    }
    std::fflush(stdout);
}

void PlayerViewController::fetchPlayUrl() {
    if (closed_ || !videoPlay_) return;
    if (!parser_) {
        parser_ = M3u8Parser::create();
        parser_->setDelegate(
            std::shared_ptr<M3u8ParserDelegate>(self(), static_cast<M3u8ParserDelegate*>(this)));
    }
    parser_->setPageUrl(videoPlay_->vodurl());
    parser_->setSpecialJS(siteInfo_ ? siteInfo_->excute_js() : std::nullopt);
    parser_->setSpecialUA(siteInfo_ ? siteInfo_->excute_ua() : std::nullopt);
    parser_->setLoadHtml(PageFetchSites::contains(episodeSite()));
    parser_->startParse();
}

void PlayerViewController::fetchMp4Section() {
    loadingTip(false, false);
    if (!comm_ || !videoPlay_) return;
    comm_->setNeedDecrypt(false);
    awaitingSection_ = true;
    comm_->startRequestGet(videoPlay_->m3u8().value_or(""), "mp4Section", std::nullopt);
}

void PlayerViewController::playOther() {
    if (closed_) return;
    episodePlayed_ = false; // a new episode: nothing of it has played yet
    viewValues();
    marqueeTimer_.cancel();
    showServerTip_ = true;
    cancelDelayedCalls();
    view_bottom_->setHidden(true);
    if (cv_submovies_) cv_submovies_->reloadData();
    loadingTip(false, false);
    showLoadingView(std::nullopt, false);
    dropCurrentItem();
    if (!showInterstitial_ && adSwitch_) adSwitch_->loadAd();
    if (videoPlay_ && videoPlay_->playMethod() == 0)
        startTimer_.start(kReplaceDelay, [this] { replacePlayerItem(); });
    else
        fetchPlayUrl();
}
