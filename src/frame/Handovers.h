// What the app's segues hand from one screen to the next. Each destination derives from
// platform::ui::HandoverReceiver<its struct>; every source of a segue fills the same struct from
// whatever it holds (a tile, a row, an episode), so the destination has one way in.
#pragma once
#include <memory>
#include <string>
#include <vector>

class VideoInfo;
class SiteInfo;
class VideoPlay;
class PlayerDelegate;
class VideoFolder;

// "toDetail": the title whose detail screen opens.
struct DetailHandover {
    std::string vid;
};

// "toSearch": whether the search screen opens with its keyboard raised.
struct SearchHandover {
    bool showKeyboard = false;
};

// "toPlay": the player's inputs, from the detail screen, the episode downloads screen and the
// viewing history.
struct PlayHandover {
    std::shared_ptr<VideoInfo> videoInfo;
    std::shared_ptr<SiteInfo> siteInfo;
    std::shared_ptr<VideoPlay> videoPlay; // the episode to play
    bool isLocal = false;                 // play the downloaded copy
    bool localCompleted = false;          // the downloaded copy is complete
    std::weak_ptr<PlayerDelegate> delegate; // told when the player closes; not kept alive
};

// "toDownload": the detail screen's sites, for the download picker.
struct DownloadHandover {
    std::shared_ptr<SiteInfo> currentSite; // the site shown on the detail screen
    std::vector<std::shared_ptr<SiteInfo>> sites;
    std::shared_ptr<VideoInfo> videoInfo;
    std::vector<std::string> sitesTitle; // same order and length as `sites`
};

// "toLocalSub": the title whose downloaded episodes open, and which of its lists.
struct LocalSubHandover {
    std::shared_ptr<VideoFolder> vFolder;
    bool isCompleted = false; // its finished episodes; otherwise its unfinished ones
};
