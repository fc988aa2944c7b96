#include "platform/framework/CommandLineInfo.h"

#include <algorithm>
#include <cctype>

namespace framework {
namespace {

bool SameFlag(std::string a, const char* b) {
    std::transform(a.begin(), a.end(), a.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return a == b;
}

}  // namespace

CommandLineInfo CommandLineInfo::Parse(const std::vector<std::string>& args) {
    CommandLineInfo info;
    for (const std::string& arg : args) {
        if (arg.empty()) continue;
        // A flag is '/' or '-' and a word of letters; anything else (an
        // absolute path such as "/home/a.trv") is a file.
        const bool flag = (arg[0] == '-' || arg[0] == '/') && arg.size() > 1 &&
                          std::all_of(arg.begin() + 1, arg.end(), [](unsigned char c) { return std::isalpha(c) != 0; });
        if (flag) {
            const std::string name = arg.substr(1);
            if (SameFlag(name, "automation")) info.runAutomated = true;
            else if (SameFlag(name, "embedding")) info.runEmbedded = true;
            continue;
        }
        if (info.fileName.empty()) {
            info.fileName = arg;
            info.shellCommand = FileOpen;
        }
    }
    // A start by an automation client or for embedding opens no document.
    if ((info.runAutomated || info.runEmbedded) && info.fileName.empty()) info.shellCommand = FileNothing;
    return info;
}

}  // namespace framework
