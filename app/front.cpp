// SPDX-License-Identifier: GPL-3.0-or-later
// The program users start. The commands that only read recordings run here,
// in a process that loads none of the window's libraries: started from a
// cold disk, those cost more than the statistics of a week. Everything else
// (the window, the unit's commands) is the full program beside this one,
// which this process becomes.
#include "app/commandline.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {
const char kFullProgram[] = "ampora-app";

std::string fullProgram()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return kFullProgram;
    std::string path(self, size_t(length));
    return path.substr(0, path.rfind('/') + 1) + kFullProgram;
}
} // namespace

int main(int argc, char* argv[])
{
    if (CommandLine::isFileCommand(argc, argv))
        return CommandLine::run(argc, argv);
    const std::string full = fullProgram();
    ::execv(full.c_str(), argv);
    std::fprintf(stderr, "ampora: cannot start %s: %s\n", full.c_str(), std::strerror(errno));
    return 127;
}
