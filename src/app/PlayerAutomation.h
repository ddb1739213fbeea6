// The automation command "play": presents the player over the screen on top with the inputs a
// presenter would give it, for scripts and end-to-end tests until every presenter exists.
//   {"cmd":"play","videoInfo":{"id":"1001","title":"...","type":"movie"},"siteInfo":{"site":"lanting"},
//    "videoPlay":{"id":"1001001","number":1,"vod_method":0,"m3u8":"..."},"isLocal":false,"localCompleted":false}
#pragma once

namespace platform::automation {
class Automation;
}
namespace platform::ui {
class Window;
}

void registerPlayerAutomation(platform::automation::Automation& automation, platform::ui::Window& window);
