// trelva-auto: a command-line automation client.
//
//   trelva-auto [--attach] [--hello-timeout MS] PROGID [STEP...]
//
// Creates the object of PROGID (or, with --attach, reaches the active one)
// and runs the steps (see AutoScript.h), e.g.
//
//   trelva-auto HBXPP2.Application get Version
//   trelva-auto HBX.Application call OpenProjectFile car.hbx get ProjectFile enter get ModelProjectCount

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/automation/CreateObject.h"
#include "platform/automation/OleException.h"
#include "tools/AutoScript.h"

int main(int argc, char** argv) {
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
        std::cerr << "usage: trelva-auto [--attach] [--hello-timeout MS] PROGID [get|put|call NAME [ARG...] | enter | root]...\n";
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
