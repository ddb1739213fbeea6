/*
 * Builds the episode pages as HTML text, each through page(). page() escapes the title into both
 * the title element and a heading, and adds the body as given. Stream addresses go into markup
 * through escapeHtml and into scripts through jsString, so a quote or '<' in an address cannot end
 * the attribute, the string or the script element. The pages differ in when, and for whom, a
 * script puts the address into a video element or into playerConfig.
 */
#include "demo-operator/Pages.h"

namespace demo {

namespace {

// Escapes the five characters that can end text or a quoted attribute. Every other byte, including
// UTF-8, passes through unchanged.
std::string escapeHtml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A text as a JavaScript string literal inside a <script> element.
std::string jsString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '<':
            out += "\\u003c";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" +
           escapeHtml(title) +
           "</title></head>\n<body style=\"background:#111;color:#eee;font-family:sans-serif\">\n" + "<h3>" +
           escapeHtml(title) + "</h3>\n" + body + "</body></html>\n";
}

// Statements that put a video element with the stream address into the "player" element.
std::string insertVideo(const std::string& video) {
    // With preload set to none, the element fetches nothing on its own. Clearing textContent
    // removes the placeholder text before the video is added.
    return "  var v = document.createElement('video');\n"
           "  v.setAttribute('preload', 'none');\n"
           "  v.src = " +
           jsString(video) +
           ";\n"
           "  var p = document.getElementById('player');\n"
           "  p.textContent = '';\n"
           "  p.appendChild(v);\n";
}

} // namespace

std::string delayedPage(const std::string& title, const std::string& video, int delayMs) {
    // Example: delayMs 1500 writes "}, 1500);", so the video appears 1.5 seconds after the script
    // runs.
    return page(title, "<div id=\"player\">正在加载播放器...</div>\n<script>\nsetTimeout(function () {\n" +
                           insertVideo(video) + "}, " + std::to_string(delayMs) + ");\n</script>\n");
}

std::string sitePage(const std::string& title, const std::string& video, bool siteAgent) {
    if (siteAgent)
        return page(title, "<div id=\"player\"></div>\n<script>\nwindow.playerConfig = {\"src\": " +
                               jsString(video) + "};\n</script>\n");
    // Fetched without the site's agent (as a page-fetching client does): the page still plays when
    // the view that shows it carries the agent. The address is not written out in the clear.
    const std::string reversed(video.rbegin(), video.rend());
    // The script turns the reversed text back with split, reverse and join. Example: "abc" is
    // written as "cba".
    return page(title, std::string("<p>请使用客户端观看本视频。</p>\n<script>\n") +
                           "if (navigator.userAgent.indexOf(" + jsString(kSiteAgentToken) + ") >= 0)\n" +
                           "  window.playerConfig = {\"src\": " + jsString(reversed) +
                           ".split('').reverse().join('')};\n</script>\n");
}

std::string neverPage(const std::string& title) {
    return page(title, "<video preload=\"none\"></video>\n<p>该视频暂时无法播放。</p>\n");
}

std::string blockedPage(const std::string& title, const std::string& video) {
    return page(title, "<video preload=\"none\" src=\"" + escapeHtml(video) + "\"></video>\n");
}

std::string fetchedPage(const std::string& title, const std::string& video) {
    // The check passes only under a scheme other than http or https, such as a page shown from
    // text with no base address.
    return page(title, "<div id=\"player\">请使用客户端观看本视频。</div>\n<script>\n"
                       "if (location.protocol !== 'http:' && location.protocol !== 'https:') {\n" +
                           insertVideo(video) + "}\n</script>\n");
}

std::string plainPage(const std::string& title, const std::string& text) {
    return page(title, "<p>" + escapeHtml(text) + "</p>\n");
}

} // namespace demo
