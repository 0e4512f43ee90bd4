// The fiscal journal with 1,000 to 20,000 entries as a busy till leaves them (UUID job ids, numeric
// printer endpoints, the printers' document numbers): the time to read the journal of an earlier run
// (BM_Load) and the time of one change, each written to the disk before the call returns
// (BM_Write); the counter "file_KB" is the size of the file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <zlib.h>

#include "spooler/fiscal_journal.h"

namespace {

using km::DateTime;
using km::FiscalJournal;
using km::FiscalOutcome;

const DateTime kNow = DateTime::utc(2024, 3, 5, 12, 0);

std::unique_ptr<FiscalJournal> journalAt(const std::string& path) {
    auto journal = std::make_unique<FiscalJournal>([path] { return path; });
    journal->now = [] { return kNow; };
    journal->maxSettled = 1 << 20;
    journal->maxUncertain = 1 << 20;
    return journal;
}

std::string printerOf(int i) {
    return "192.168.1." + std::to_string(20 + i % 4) + ":80";
}

std::string documentOf(int i) {
    std::string number = std::to_string(420000 + i);
    return std::string(8 - number.size(), '0') + number;
}

// A journal of n entries in the folder: one in fifty uncertain, the others printed.
struct Filled {
    QTemporaryDir dir;
    std::string path = dir.filePath("cv/cv_fiscal_jobs.json").toStdString();
    std::vector<FiscalJournal::Key> keys;

    // Written as the journal writes it: one change at a time would take a whole file each.
    explicit Filled(int n) {
        std::string body = "\"entries\":[";
        for (int i = 0; i < n; ++i) {
            keys.push_back({printerOf(i), QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()});
            body += std::string(i ? "," : "") + "{\"printer\":\"" + keys.back().printer + "\",\"job\":\"" +
                    keys.back().job + "\",\"outcome\":\"" + (i % 50 == 0 ? "uncertain" : "printed") +
                    "\",\"time\":\"2024-03-05T11:00:00.000Z\",\"lastDocument\":\"" + documentOf(i) + "\"}";
        }
        body += "]}";
        const uLong crc =
            ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08lx", crc & 0xffffffffUL);
        QDir().mkpath(dir.filePath("cv"));
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray::fromStdString("{\"crc32\":\"" + std::string(digits) + "\"," + body));
    }
    double fileKB() const { return double(QFileInfo(QString::fromStdString(path)).size()) / 1024.0; }
};

void BM_Load(benchmark::State& state) {
    const Filled filled(int(state.range(0)));
    for (auto _ : state) {
        auto journal = journalAt(filled.path);
        benchmark::DoNotOptimize(journal->size());
    }
    state.counters["file_KB"] = filled.fileKB();
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    const Filled filled(int(state.range(0)));
    auto journal = journalAt(filled.path);
    std::size_t next = 0;
    for (auto _ : state) {
        const FiscalJournal::Key& key = filled.keys[next++ % filled.keys.size()];
        benchmark::DoNotOptimize(journal->record(key, FiscalOutcome::printed, documentOf(int(next))));
    }
    state.counters["file_KB"] = filled.fileKB();
}
BENCHMARK(BM_Write)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
