// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as the update server's information answer: reading must end,
// without recursion or crash, in either a result or a reason.
#include "updates/downloader.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

namespace {

// Lives to the end of the process, like the harness of the dispatch.
Downloader* downloader()
{
    static Downloader* instance = nullptr;
    if (!instance) {
        static int argc = 1;
        static char name[] = "fuzz_update_info";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // the network manager wants one
        // Every refused input would log a line.
        QLoggingCategory::setFilterRules(QStringLiteral("downloader.warning=false"));
        instance = new Downloader;
    }
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Downloader* reader = downloader();
    const bool read = reader->parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // A document taken always says something; one refused leaves a reason.
    if (read ? reader->info().isEmpty() : reader->error().isEmpty())
        std::abort();
    return 0;
}
