#pragma once
// The command line in the framework's standard form: "/Automation" or
// "-Automation" (a start by an automation client), "/Embedding" or
// "-Embedding" (a start for embedding), and a file to open. Flags are
// matched without regard to case; unknown flags are ignored; the first
// plain argument is the file.

#include <string>
#include <vector>

namespace framework {

struct CommandLineInfo {
    enum ShellCommand { FileNew, FileOpen, FileNothing };

    ShellCommand shellCommand = FileNew;
    std::string fileName;
    bool runAutomated = false;
    bool runEmbedded = false;

    // args without the program name.
    static CommandLineInfo Parse(const std::vector<std::string>& args);
};

}  // namespace framework
