// Episode web pages of the demo source sites, for the program's stream-address finder.
#pragma once
#include <string>

namespace demo {

// The user-agent token that the "site" pages look for before they reveal their stream address.
constexpr const char* kSiteAgentToken = "Tingshi/";

// The page's first video element gets its source `delayMs` after the page loaded.
std::string delayedPage(const std::string& title, const std::string& video, int delayMs);
// The stream address stands in `window.playerConfig.src`, but only for the site's own user agent:
// in the page as served when the request carried it, else set by a script that checks the agent
// of the view that runs the page.
std::string sitePage(const std::string& title, const std::string& video, bool siteAgent);
// A video element that never gets a source.
std::string neverPage(const std::string& title);
// Yields at once; the configuration's block list keeps the finder from loading it.
std::string blockedPage(const std::string& title, const std::string& video);
// The address appears only when the page was not loaded from its own address (fetched by the
// client and shown as text with no base address); loaded from the site it says to use the client.
std::string fetchedPage(const std::string& title, const std::string& video);
// A page for people: the title and a line of text, no video.
std::string plainPage(const std::string& title, const std::string& text);

} // namespace demo
