/*
 * Answers the information options on standard output and tells the caller by its return value
 * whether to exit or start. It needs no set-up beforehand, since it uses nothing but the arguments
 * and standard output.
 */
#include "app/ProgramInfo.h"

#include <cstdio>
#include <cstring>

#include "app/Version.h"

namespace {

const char kHelp[] =
    "Usage: mouldmonitor [--version | --help]\n"
    "\n"
    "The mould monitor: runs full screen in its working directory (the current directory), which\n"
    "holds its parameters, records, templates, result images and logs\n"
    "(cnt_net/workspace/LOG/), and polls the IO board named in deploy.ini. Settings are made on\n"
    "its screens and, once per plant, in deploy.ini; there are no other options.\n"
    "\n"
    "Installed from the Debian package it runs as the service mouldmonitor.service in\n"
    "/var/lib/mouldmonitor (laid out from /usr/share/mouldmonitor/factory on its first start).\n"
    "\n"
    "  --version   print the version and exit\n"
    "  --help      print this text and exit\n";

}  // namespace

// Scans from index 1, past the program name, and the first known option wins: "--help --version"
// prints the help. Unknown arguments are passed over, so on their own they lead to -1.
int AnswerInfoOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("mouldmonitor %s\n", kProgramVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    return -1;
}
