// The error a download set-up reports to the screen that added the episode.
#pragma once
#include <string>

struct DownloadError {
    std::string domain = "com.tavex.error";
    long code = 0;
    std::string localizedDescription;

    static DownloadError alreadyComplete() { return {"com.tavex.error", 1, "这个资源已下载完成"}; }
    static DownloadError alreadyDownloading() { return {"com.tavex.error", 1, "这个资源正在下载中。。。"}; }
    static DownloadError failed() { return {"com.tavex.error", 2, "下载失败，请重新尝试或切换来源站点"}; }
};
