// Turns the body of an operator script's reply into its envelope. An enciphered body is the
// strict Base64 text of the DES ciphertext of UTF-8 JSON; a plain one is the JSON text itself.
// Bodies are hostile: every step runs in linear time, and JSON nested deeper than JsonReader
// allows is not JSON.
#pragma once
#include <memory>
#include <string_view>

#include "core/ApiResponse.h"

class ReplyDecoder {
  public:
    enum class Outcome {
        NoText,    // an enciphered body that does not decipher to UTF-8 text; no envelope
        NotObject, // the text is not one JSON object; the envelope has no field set
        Object,    // the envelope is filled from the object
    };
    struct Reply {
        Outcome outcome;
        std::shared_ptr<ApiResponse> envelope; // null for NoText only
    };

    // Deciphers the body with the key when `decipher` is on, then reads the envelope.
    static Reply decode(std::string_view body, bool decipher, std::string_view key);
};
