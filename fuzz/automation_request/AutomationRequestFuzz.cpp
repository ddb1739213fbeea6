// Lines a client sends over the automation channel, read the way the server reads them: one JSON
// object per line, within the length and nesting limits. Every line gets an answer that goes out
// as one line, whatever text it holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Expect.h"
#include "platform/automation/AutomationServer.h"

using namespace platform::automation;
using json = platform::Json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);

        std::string error;
        const auto request = parseRequestLine(line, &error);
        FUZZ_EXPECT(request.has_value() == error.empty());
        json answer = {{"ok", request.has_value()}};
        if (request) {
            FUZZ_EXPECT(request->is_object() && line.size() <= kMaxRequestLine);
            // Answers echo what a request named, e.g. an identifier that found nothing.
            if (auto cmd = request->find("cmd"); cmd != request->end()) answer["cmd"] = *cmd;
            answer["request"] = *request;
        } else {
            answer["error"] = error;
        }
        const std::string sent = answer.dump(-1, ' ', false, json::error_handler_t::replace);
        FUZZ_EXPECT(sent.find('\n') == std::string::npos && isUtf8(sent));
    }
    return 0;
}
