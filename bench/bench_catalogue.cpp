// SPDX-License-Identifier: MIT
// Benchmarks of the catalogue core: load from a file, name search, the name list model.
// The files come from QUARNEL_BENCH_DIR (catalogue-N.txt, made by tools/bench); without
// it they are generated into a temporary folder first.
#include "catalogue/catalogue.h"
#include "catalogue/namelistmodel.h"
#include "catalogue/reader.h"
#include "engine/fieldfilter.h"
#include "engine/namesearch.h"
#include "engine/rowsort.h"
#include "generator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>

namespace {

QString catalogueFile(qsizetype records) {
    static QTemporaryDir* generated = nullptr;
    const QString name = QStringLiteral("catalogue-%1.txt").arg(records);
    if (const char* dir = std::getenv("QUARNEL_BENCH_DIR"); dir && *dir)
        return QDir(QString::fromLocal8Bit(dir)).filePath(name);
    if (!generated)
        generated = new QTemporaryDir; // lives for the whole run
    const QString path = generated->filePath(name);
    if (!QFile::exists(path)) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(quarnel::generateCatalogue(records)) < 0)
            std::abort();
    }
    return path;
}

const std::shared_ptr<const quarnel::Catalogue>& million() {
    static const auto c = std::make_shared<const quarnel::Catalogue>(
        quarnel::loadCatalogue(catalogueFile(1'000'000)).catalogue);
    return c;
}

void BM_Load(benchmark::State& state) {
    const QString path = catalogueFile(state.range(0));
    qint64 bytes = QFile(path).size();
    for (auto _ : state) {
        quarnel::LoadResult loaded = quarnel::loadCatalogue(path);
        if (loaded.failed() || loaded.catalogue.size() != state.range(0)) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(32767)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Texts that match often, rarely, and every name.
const QString searchTexts[] = {QStringLiteral("Star"), QStringLiteral("Odyssey Keep"), QString()};

void BM_Search(benchmark::State& state) {
    const quarnel::Catalogue& c = *million();
    const QString& text = searchTexts[state.range(0)];
    std::size_t hits = 0;
    for (auto _ : state) {
        const quarnel::NameHits found = quarnel::findNames(c, text);
        hits = found.size();
        benchmark::DoNotOptimize(found.listed().data());
    }
    state.counters["matches"] = double(hits);
    state.SetLabel(text.isEmpty() ? std::string("(empty)") : text.toStdString());
}
BENCHMARK(BM_Search)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The Find window's filter over every field, case and accents ignored: one word, two.
const QString findTexts[] = {QStringLiteral("star"), QStringLiteral("odyssey keep")};

void BM_Find(benchmark::State& state) {
    const quarnel::Catalogue& c = *million();
    const quarnel::FindQuery query{findTexts[state.range(0)], -1, false, false};
    std::size_t hits = 0;
    for (auto _ : state) {
        const auto found = quarnel::findRecords(c, query);
        hits = found->size();
        benchmark::DoNotOptimize(found->data());
    }
    state.counters["matches"] = double(hits);
    state.SetLabel(query.text.toStdString());
}
BENCHMARK(BM_Find)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Sorting every record by name in the locale's order.
void BM_SortByName(benchmark::State& state) {
    const quarnel::Catalogue& c = *million();
    quarnel::RowList rows(std::size_t(c.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = quint32(i);
    const QCollator collator = quarnel::findCollator();
    for (auto _ : state) {
        const auto sorted = quarnel::sortRows(c, rows, quarnel::Field::Name, false, collator);
        benchmark::DoNotOptimize(sorted->data());
    }
}
BENCHMARK(BM_SortByName)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the name list costs a view: one reset, then a screenful of names anywhere.
void BM_NameModel(benchmark::State& state) {
    const auto& c = million();
    quarnel::NameListModel model;
    int row = 0;
    for (auto _ : state) {
        model.setCatalogue(c);
        for (int i = 0; i < 40; ++i) {
            row = (row + 7919) % model.rowCount();
            benchmark::DoNotOptimize(model.data(model.index(row), Qt::DisplayRole));
        }
    }
}
BENCHMARK(BM_NameModel)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
