// trelva-auto: a command-line automation client.
//
//   trelva-auto [--attach] [--hello-timeout MS] PROGID [STEP...]
//
// Creates the object of PROGID (or, with --attach, reaches the active one)
// and runs the steps (see AutoScript.h), e.g.
//
//   trelva-auto HBXPP2.Application get Version
//   trelva-auto HBX.Application call OpenProjectFile car.hbx get ProjectFile enter get ModelProjectCount
//
//   trelva-auto listen WINDOW [--count N] [--timeout S]
//
// is a client window: it takes the window number WINDOW (what a script gives
// a server as "ClientHWnd") and prints each message posted to it as one line
// "CODE PID" until N messages came (default 1; 0: until the time is up) or S
// seconds passed (default 60). Exit 0 when N messages came (or N is 0), 1
// when the time ran out first.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/automation/ClientWindow.h"
#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "tools/AutoScript.h"

namespace {

bool ParseCount(const char* text, long long lo, long long hi, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == 0 && end != text && out >= lo && out <= hi;
}

int Listen(int argc, char** argv) {
    long long window = 0, count = 1, timeout = 60;
    bool ok = argc >= 3 && ParseCount(argv[2], 1, 4294967295LL, window);
    for (int i = 3; ok && i < argc; i += 2) {
        const std::string opt = argv[i];
        ok = i + 1 < argc && ((opt == "--count" && ParseCount(argv[i + 1], 0, 1000000, count)) ||
                              (opt == "--timeout" && ParseCount(argv[i + 1], 0, 86400, timeout)));
    }
    if (!ok) {
        std::cerr << "usage: trelva-auto listen WINDOW [--count N] [--timeout S]\n";
        return 2;
    }
    try {
        automation::ClientWindowListener listener(static_cast<std::uint32_t>(window));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
        long long got = 0;
        while (count == 0 || got < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            const auto message = listener.Receive(left);
            if (!message) break;
            std::cout << message->wParam << " " << message->lParam << std::endl;
            ++got;
        }
        return count == 0 || got >= count ? 0 : 1;
    } catch (const automation::OleException& e) {
        std::cerr << "error: listen: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "listen") return Listen(argc, argv);
    bool attach = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--attach") {
            attach = true;
        } else if (arg == "--hello-timeout" && i + 1 < argc) {
            automation::SetHelloTimeout(std::chrono::milliseconds(std::atol(argv[++i])));
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::cerr << "usage: trelva-auto [--attach] [--hello-timeout MS] PROGID [get|put|call NAME [ARG...] | enter | root]...\n"
                     "       trelva-auto listen WINDOW [--count N] [--timeout S]\n";
        return 2;
    }
    const std::string progId = argv[i++];
    const std::vector<std::string> steps(argv + i, argv + argc);
    try {
        const automation::DispatchRef root =
            attach ? automation::GetActiveObject(progId) : automation::CreateObject(progId);
        return tools::RunSteps(root, steps, std::cout, std::cerr);
    } catch (const automation::OleException& e) {
        std::cerr << "error: " << progId << ": " << e.what() << "\n";
        return 1;
    }
}
