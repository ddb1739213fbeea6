/*
 * Maps the reply envelope's three fields to their JSON keys.
 */
#include "core/ApiResponse.h"

std::shared_ptr<ApiResponse> ApiResponse::initWithRequestKey(std::string key) {
    auto response = std::make_shared<ApiResponse>();
    response->setRequestKey(std::move(key));
    return response;
}

void ApiResponse::mapFields(FieldMapper& m) {
    m("requestKey", requestKey_);
    m("data", data_);
    m("status", status_);
}
