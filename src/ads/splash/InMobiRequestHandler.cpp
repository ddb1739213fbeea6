#include "ads/splash/InMobiRequestHandler.h"

#include "core/ApiResponse.h"
#include "core/Communication.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/MainLoop.h"

using json = platform::Json;

std::optional<json> InMobiRequestHandler::feedData(const std::string& body) {
    if (body.empty() || body.size() > kMaxFeedBytes) return std::nullopt;
    auto response = ApiResponse::initWithJson(body);
    if (!response || response->status() != 200 || !response->data()) return std::nullopt;
    return *response->data();
}

void InMobiRequestHandler::requestSplashFeed(platform::adsdk::InMobiSplashCache& cache) {
    const std::string ifa = platform::Device::current().advertisingIdentifier();
    auto address = Communication::buildUrl("inmobi_splash_request.php", 0);
    if (!address) return;
    auto comm = Communication::create();
    comm->setIsSync(true);
    comm->setNeedDecrypt(false);
    comm->startRequestGet(*address, std::nullopt, json{{"ifa", ifa}});
    // The request has ended here; its end report goes to the main thread, where nobody needs it.
    const auto request = comm->getRequest();
    // The client and its request are let go on the main thread, where their reports run.
    platform::dispatch::async([comm] {});
    if (!request || request->error()) return;
    auto body = request->responseString();
    if (!body) return;
    if (auto data = feedData(*body)) cache.populate(*data);
}
