// demo-operator: runs the operator's side (scripts, catalogue, pages, resolver, media) on this
// machine for running the program by hand and for tests in other processes.
#include "demo-operator/DemoOperator.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// sig_atomic_t is the type a signal handler may write. Both the main loop and the media thread
// poll it.
volatile std::sig_atomic_t gStop = 0;

void onSignal(int) {
    gStop = 1;
}

void usage(std::FILE* out) {
    std::fprintf(
        out, "usage: demo-operator [options]\n"
             "  --config-port N    port of the configuration host and frontend scripts (8080; 0: any free)\n"
             "  --backend-port N   port of the backend scripts and the address resolver (8888; 0: any free)\n"
             "  --host ADDR        address to listen on (127.0.0.1)\n"
             "  --data-dir DIR     folder for requests.jsonl and the sample media (required)\n"
             "  --media-dir DIR    folder for the sample media (DIR/media by default)\n"
             "  --scenario NAME    what init.php answers (normal):");
    for (const auto& s : DemoOperator::scenarios())
        std::fprintf(out, " %s", s.c_str());
    std::fprintf(out,
                 "\n"
                 "  --key TEXT         the 8-character envelope key (k#w71!pz)\n"
                 "  --fault FAULT      a fault from the start, in the control form: 'fault=404&segment=1'\n"
                 "  --ad FORM          ad networks' script in the control form, e.g. 'adnet=gdt&answer=nofill',\n"
                 "                     'adsources=banner&p=4&ids=5,21', 'adclick=empty' (repeatable)\n"
                 "  --make-media       make the sample media with ffmpeg and exit\n"
                 "  --help             this text\n"
                 "At run time: GET /__control?scenario=NAME, /__control?fault=KIND&match=TEXT&times=N\n"
                 "(KIND: empty not-base64 status-500 404 stall drop throttle; fault=none clears;\n"
                 "seconds=S for stalls, rate=BYTES for throttling, segment=K for the K-th segment),\n"
                 "/__control?clear=requests, and GET /__requests[?path=TEXT].\n");
}

// "a=1&b=2" as a map (values taken as written).
std::map<std::string, std::string> formParams(const std::string& text) {
    std::map<std::string, std::string> params;
    // Using <= visits the last segment after the final '&'. For example, "fault=404&segment=1"
    // gives {fault: 404, segment: 1}. Pieces without '=' are dropped, and a repeated key keeps its
    // last value.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) params[pair.substr(0, eq)] = pair.substr(eq + 1);
        start = end + 1;
    }
    return params;
}

bool parsePort(const char* text, int& port) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Accepts only a whole decimal number from 0 to 65535, so "80x" or "70000" are rejected.
    if (!end || *end || v < 0 || v > 65535) return false;
    port = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    DemoOperator::Options options;
    bool makeOnly = false;
    std::vector<demo::Fault> faults;
    std::vector<std::string> adForms;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument by advancing i, and exits with status 2 when the option is
        // the last word.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "demo-operator: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--config-port") {
            // The comma expression prints usage and then returns 2.
            if (!parsePort(value(), options.configPort)) return usage(stderr), 2;
        } else if (arg == "--backend-port") {
            if (!parsePort(value(), options.backendPort)) return usage(stderr), 2;
        } else if (arg == "--host") {
            options.host = value();
        } else if (arg == "--data-dir") {
            options.dataDir = value();
        } else if (arg == "--media-dir") {
            options.mediaDir = value();
        } else if (arg == "--scenario") {
            options.scenario = value();
        } else if (arg == "--key") {
            options.envelopeKey = value();
        } else if (arg == "--fault") {
            const std::string text = value();
            auto fault = demo::Fault::fromParams(formParams(text));
            if (!fault) {
                std::fprintf(stderr, "demo-operator: bad fault %s\n", text.c_str());
                return 2;
            }
            // Faults and ad forms accumulate across repeated options, while other options keep
            // their last value.
            faults.push_back(*fault);
        } else if (arg == "--ad") {
            adForms.push_back(value());
        } else if (arg == "--make-media") {
            makeOnly = true;
        } else {
            std::fprintf(stderr, "demo-operator: unknown option %s\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }
    // These checks run after the loop, so the options may come in any order.
    if (options.dataDir.empty()) {
        std::fprintf(stderr, "demo-operator: --data-dir is required\n");
        return 2;
    }
    const auto& names = DemoOperator::scenarios();
    if (std::find(names.begin(), names.end(), options.scenario) == names.end()) {
        std::fprintf(stderr, "demo-operator: unknown scenario %s\n", options.scenario.c_str());
        return 2;
    }
    if (options.envelopeKey.size() != 8) {
        std::fprintf(stderr, "demo-operator: the envelope key must have 8 characters\n");
        return 2;
    }

    DemoOperator op(options);
    // Faults and ad scripts are installed before start, so the first request already meets them.
    for (const auto& f : faults)
        op.addFault(f);
    for (const auto& form : adForms) {
        bool handled = false;
        std::string why;
        // A form is refused when control reports an error, or when it did not concern ads at all
        // (handled stays false).
        if (!op.adNetworks().control(formParams(form), handled, why) || !handled) {
            std::fprintf(stderr, "demo-operator: bad --ad %s: %s\n", form.c_str(), handled ? why.c_str() : "not about ads");
            return 2;
        }
    }
    std::string error;
    // --make-media exits before start, so no port is opened. A media failure exits 1, while set-up
    // errors exit 2.
    if (makeOnly) {
        if (!op.makeMedia(&error)) {
            std::fprintf(stderr, "demo-operator: %s\n", error.c_str());
            return 1;
        }
        std::printf("media ready\n");
        return 0;
    }
    if (!op.start(&error)) {
        // A port held by another program is a bad set-up, like a bad option.
        std::fprintf(stderr, "demo-operator: %s\n", error.c_str());
        return 2;
    }
    // The actual ports are printed because 0 asks for any free port. The flush lets a parent
    // process reading the pipe see them at once.
    std::printf("config port %d: %s\nbackend port %d: %s\nrequests: %s\n", op.configPort(),
                op.configBase().c_str(), op.backendPort(), op.backendBase().c_str(),
                op.requestLogFile().c_str());
    std::fflush(stdout);

    // Handlers are installed only after a successful start; earlier returns exit without them.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The scripts answer at once; the media follow as soon as ffmpeg has made them.
    std::thread maker([&op] {
        std::string why;
        if (op.makeMedia(&why)) {
            std::printf("media ready\n");
        } else {
            // Ctrl-C reaches ffmpeg too, which may end before this program hears of it: a failure
            // in the moment of a stop is the stop's, and nothing to report.
            for (int i = 0; i < 10 && !gStop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!gStop) std::fprintf(stderr, "demo-operator: no media: %s\n", why.c_str());
        }
        std::fflush(stdout);
    });
    // Polls the flag every 100 ms, because the handler only sets gStop.
    while (!gStop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Media making is cancelled before the servers stop, and the maker thread is joined last, so
    // makeMedia has returned before op is destroyed.
    op.cancelMakeMedia();
    op.stop();
    maker.join();
    return 0;
}
