// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a recording file as the tests see it, without the program:
//   ampora-recordinginfo <file>
// prints "<records> <first time> <last time> <rising> <whole>": rising is 1
// when every time is above the one before, whole 1 when the file ends on a
// whole record.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

int main(int argc, char* argv[])
{
    constexpr long kBlock = 512;
    if (argc != 2) {
        std::fprintf(stderr, "usage: ampora-recordinginfo <file>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < size_t(kBlock)) {
        std::fprintf(stderr, "no header block\n");
        return 1;
    }
    const long record = 8 * (long(int8_t(bytes[8])) + 1); // channel count at byte 8
    const long body = long(bytes.size()) - kBlock;
    const long count = body / record;
    double first = 0, last = 0;
    bool rising = true;
    for (long i = 0; i < count; ++i) {
        double time;
        std::memcpy(&time, bytes.data() + kBlock + i * record, sizeof time);
        if (i == 0)
            first = time;
        else if (!(time > last))
            rising = false;
        last = time;
    }
    std::printf("%ld %.4f %.4f %d %d\n", count, first, last, rising ? 1 : 0, body % record == 0 ? 1 : 0);
    return 0;
}
