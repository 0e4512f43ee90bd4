// The fiscal journal with 1,000 to 20,000 entries as a busy till leaves them (UUID job ids, numeric
// printer endpoints, the printers' document numbers, the documents' digests):
// - BM_Load: reading the journal that an earlier run left, each job in it recorded before its
//   document left and again with its outcome;
// - BM_LoadEarlierForm: reading the single checksummed JSON object of the version before;
// - BM_Write: one change, written and flushed to the disk before the call returns (a fiscal job
//   makes two: before its document leaves, and with its outcome); the rewrites of the whole file
//   that the changes call for are part of the mean;
// - BM_LoadNamed, BM_WriteNamed: the same with the printers known as the transports know them, by
//   their names and address texts besides their endpoints.
// The counter "file_KB" is the size of the file read, or written to, at the start.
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
#include "spooler/transports/fiscal_transport.h"

namespace {

using km::DateTime;
using km::FiscalJournal;
using km::FiscalOutcome;
using km::FiscalTransport;

const DateTime kNow = DateTime::utc(2024, 3, 5, 12, 0);

std::unique_ptr<FiscalJournal> journalAt(const std::string& path) {
    auto journal = std::make_unique<FiscalJournal>([path] { return path; });
    journal->now = [] { return kNow; };
    return journal;
}

std::string printerOf(int i) {
    return "192.168.1." + std::to_string(20 + i % 4) + ":80";
}

std::string documentOf(int i) {
    std::string number = std::to_string(420000 + i);
    return std::string(8 - number.size(), '0') + number;
}

std::string newJob() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

double fileKB(const std::string& path) {
    return double(QFileInfo(QString::fromStdString(path)).size()) / 1024.0;
}

// The printer of a job as a transport knows it: its name and endpoints.
FiscalJournal::Printer namedPrinterOf(int i) {
    return {"Cassa " + std::to_string(i % 4), {printerOf(i), "cassa-" + std::to_string(i % 4) + ".local:80"}};
}

// The printer of a job known by its endpoint alone.
FiscalJournal::Printer unnamedPrinterOf(int i) {
    return {"", {printerOf(i)}};
}

// A journal of n jobs in the folder: one in fifty uncertain, the others printed.
struct Filled {
    QTemporaryDir dir;
    std::string path = dir.filePath("cv/cv_fiscal_jobs.json").toStdString();
    std::vector<std::string> jobs;

    explicit Filled(int n, bool named = false) {
        auto journal = journalAt(path);
        for (int i = 0; i < n; ++i) {
            jobs.push_back(newJob());
            const std::string digest = FiscalTransport::digestOf(jobs.back());
            const FiscalJournal::Printer printer = named ? namedPrinterOf(i) : unnamedPrinterOf(i);
            journal->sending(printer, jobs.back(), documentOf(i), digest);
            if (i % 50 != 0) journal->settle(printer, jobs.back(), FiscalOutcome::printed);
        }
    }
};

// The same as the version before wrote it, one checksummed object.
struct FilledEarlierForm {
    QTemporaryDir dir;
    std::string path = dir.filePath("cv/cv_fiscal_jobs.json").toStdString();

    explicit FilledEarlierForm(int n) {
        std::string body = "\"entries\":[";
        for (int i = 0; i < n; ++i) {
            body += std::string(i ? "," : "") + "{\"printer\":\"" + printerOf(i) + "\",\"job\":\"" +
                    newJob() + "\",\"outcome\":\"" + (i % 50 == 0 ? "uncertain" : "printed") +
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
};

// Each iteration a run that reads the file.
void readEach(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        auto journal = journalAt(path);
        benchmark::DoNotOptimize(journal->size());
    }
    state.counters["file_KB"] = fileKB(path);
}

void BM_Load(benchmark::State& state) {
    const Filled filled(int(state.range(0)));
    readEach(state, filled.path);
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LoadEarlierForm(benchmark::State& state) {
    const FilledEarlierForm filled(int(state.range(0)));
    readEach(state, filled.path);
}
BENCHMARK(BM_LoadEarlierForm)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
    const Filled filled(int(state.range(0)));
    state.counters["file_KB"] = fileKB(filled.path);
    auto journal = journalAt(filled.path);
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t at = (next / 2) % filled.jobs.size();
        const std::string& job = filled.jobs[at];
        if (next++ % 2 == 0)
            benchmark::DoNotOptimize(journal->sending(unnamedPrinterOf(int(at)), job, documentOf(int(next)),
                                                      FiscalTransport::digestOf(job)));
        else
            benchmark::DoNotOptimize(journal->settle(unnamedPrinterOf(int(at)), job, FiscalOutcome::printed));
    }
}
BENCHMARK(BM_Write)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_LoadNamed(benchmark::State& state) {
    const Filled filled(int(state.range(0)), true);
    readEach(state, filled.path);
}
BENCHMARK(BM_LoadNamed)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_WriteNamed(benchmark::State& state) {
    const Filled filled(int(state.range(0)), true);
    state.counters["file_KB"] = fileKB(filled.path);
    auto journal = journalAt(filled.path);
    std::size_t next = 0;
    for (auto _ : state) {
        const std::size_t at = (next / 2) % filled.jobs.size();
        const std::string& job = filled.jobs[at];
        if (next++ % 2 == 0)
            benchmark::DoNotOptimize(journal->sending(namedPrinterOf(int(at)), job, documentOf(int(next)),
                                                      FiscalTransport::digestOf(job)));
        else
            benchmark::DoNotOptimize(journal->settle(namedPrinterOf(int(at)), job, FiscalOutcome::printed));
    }
}
BENCHMARK(BM_WriteNamed)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
