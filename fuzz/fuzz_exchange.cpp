// Fuzzes one importer (EXCHANGE_FORMAT) with any bytes. A file that imports as a new design is
// written in the same format and imported again: the same groups must come back.
#include "exchange/Exchange.h"
#include "exchange/ExchangeImport.h"

#include "FuzzSupport.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const TExchangeFormat* format = nullptr;

bool Import(const QByteArray& bytes, TDesignHeader& header, TDesignGroups& groups)
{
    TExchangeWiring wiring;
    TExchangeFindings findings;
    format->Read(bytes, wiring, findings);
    TImportPlan plan;
    if (findings.Ok())
        PlanImport(wiring, nullptr, -1, plan, findings);
    if (!findings.Ok())
        return false;
    NewDesignOf(plan, header, groups);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartQt(argc, argv, false);
    format = FindExchangeFormat(QStringLiteral(EXCHANGE_FORMAT));
    if (!format || !format->CanRead())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TDesignHeader header{};
    auto groups = std::make_unique<TDesignGroups>();
    if (!Import(bytes, header, *groups) || !format->CanWrite())
        return 0;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!format->Write(header, *groups, {}, out).isEmpty())
        return 0; // a grid or a cell the format cannot carry
    TDesignHeader again{};
    auto groupsAgain = std::make_unique<TDesignGroups>();
    if (!Import(out.data(), again, *groupsAgain))
        std::abort();
    const int cells = std::min(header.Width * header.Height, again.Width * again.Height);
    for (int g = 0; g < kGroupCount; ++g) {
        for (int k = 0; k < cells; ++k) {
            const int column = k % header.Width, row = k / header.Width;
            if (column >= again.Width || row >= again.Height)
                continue;
            if ((*groups)[g].Cells[k] != (*groupsAgain)[g].Cells[column + row * again.Width])
                std::abort();
        }
    }
    return 0;
}
