// The reply envelope of an operator script: its status (200 is success), its payload, and the
// request key of the request that produced it.
#pragma once
#include "core/BaseModel.h"

class ApiResponse : public MappedModel<ApiResponse> {
  public:
    ApiResponse() = default;
    // An empty envelope that carries a request key.
    static std::shared_ptr<ApiResponse> initWithRequestKey(std::string key);

    MODEL_FIELD(Text, requestKey, setRequestKey)
    MODEL_FIELD(std::optional<platform::Json>, data, setData) // any JSON value; in raw mode the body text
    MODEL_FIELD(std::uint64_t, status, setStatus)             // 200 means success

  protected:
    void mapFields(FieldMapper& m) override;
};
