// Store import benchmark: 10,000 question JSON objects imported as one array into an empty store,
// then imported again into the filled store (the update path), each saved in one save, against a
// bare SQLite prepared-statement insert of the same rows in one transaction. Prints rows per
// second of each and the ratio of the store's rates to the bare rate.
//
// The Question entity is the Feedback model's (its attributes, without its relationships to
// other entities), served by a class with a small importer of its own that sets a handful of the
// question's fields, so that the benchmark does not depend on the app's full question import.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/QVKFeedbackModel.h"
#include "model/QVKJSON.h"
#include "model/QVKManagedFeedbackObject.h"
#include "model/QVKQuestion.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace {

constexpr int kRows = 10000;

// The benchmark's own question importer: text, role, placeholder, sort order, widget and flags.
class BenchQuestion : public QVKQuestion {
public:
    void setPropertiesFromJSONObject(const orvo::Value& object) override {
        setText(text(object, "text").value_or(""));
        setRole(text(object, "tat"));
        setPlaceholder(text(object, "placeholder"));
        setSortOrder(QVKJSONValueOrNil(object.find("sort_order")) != nullptr
                         ? std::optional(QVKJSONIntegerValue(object.find("sort_order")))
                         : std::nullopt);
        setAnswerType(widget(object));
        setRequired(QVKJSONTruthValue(object.find("is_required")));
        setVisible(QVKJSONBoolDefaultYes(object.find("is_visible_in_form")));
    }

    static std::optional<std::string> text(const orvo::Value& object, const char* key) {
        const orvo::Value* value = QVKJSONValueOrNil(object.find(key));
        return value != nullptr && value->text() != nullptr ? std::optional(*value->text())
                                                            : std::nullopt;
    }
    static std::int64_t widget(const orvo::Value& object) {
        static const std::map<std::string, std::int64_t, std::less<>> widgets = {
            {"Text Field", 0},   {"Text Area", 1}, {"Popup", 2},
            {"Radio Button", 3}, {"Check Box", 4}, {"Required File Zone", 5}};
        const auto name = text(object, "answer_widget");
        const auto found = name ? widgets.find(*name) : widgets.end();
        return found != widgets.end() ? found->second : -1;
    }
};

std::shared_ptr<orvo::store::Model> questionModel() {
    const auto feedback = QVKFeedbackModel::makeModel();
    auto model = std::make_shared<orvo::store::Model>();
    auto& question = model->addEntity("Question", [] { return std::make_shared<BenchQuestion>(); });
    for (const auto& attribute : feedback->entity("Question")->attributes()) {
        question.addAttribute(attribute.name, attribute.type, attribute.defaultValue);
    }
    question.addDependentKey("ID", {"remoteID"});
    return model;
}

orvo::Array questionsJSON(const char* textSuffix) {
    orvo::Array questions;
    questions.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        orvo::Dictionary question;
        question["id"] = 1000 + i;
        question["text"] = "How often does problem " + std::to_string(i) + " happen?" + textSuffix;
        question["tat"] = i % 10 == 0 ? ":title" : ":question";
        question["placeholder"] = "Describe it";
        question["sort_order"] = i;
        question["answer_widget"] = i % 3 == 0 ? "Popup" : "Text Field";
        question["is_required"] = i % 2 == 0;
        question["is_visible_in_form"] = true;
        questions.emplace_back(std::move(question));
    }
    return questions;
}

const orvo::Array& firstImport() {
    static const orvo::Array questions = questionsJSON("");
    return questions;
}

const orvo::Array& secondImport() {
    static const orvo::Array questions = questionsJSON(" (revised)");
    return questions;
}

// A fresh folder for one iteration's store file, removed afterwards.
class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(folder_); }
    std::filesystem::path file() const { return folder_ / "feedback.sqlite"; }

private:
    std::filesystem::path folder_;
};

struct Store {
    explicit Store(const std::filesystem::path& file)
        : coordinator(std::make_shared<orvo::store::PersistentStoreCoordinator>(questionModel())) {
        if (auto error = coordinator->addStore(file)) {
            std::fprintf(stderr, "cannot open the store: %s\n", error->description().c_str());
            std::abort();
        }
    }
    std::shared_ptr<orvo::store::ObjectContext> newContext() const {
        return orvo::store::ObjectContext::make(
            orvo::store::ObjectContext::ConcurrencyType::MainQueue, coordinator);
    }
    std::shared_ptr<orvo::store::PersistentStoreCoordinator> coordinator;
};

void importAndSave(const orvo::Array& questions, orvo::store::ObjectContext& context) {
    auto imported =
        QVKManagedFeedbackObject::importFromJSONArray<BenchQuestion>(questions, context);
    if (imported.size() != kRows || context.save()) {
        std::fprintf(stderr, "the import or its save failed\n");
        std::abort();
    }
}

void BM_StoreImportNew(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            Scratch scratch;
            Store store(scratch.file());
            auto context = store.newContext();
            state.ResumeTiming();
            importAndSave(firstImport(), *context);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_StoreImportUpdate(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            Scratch scratch;
            Store store(scratch.file());
            importAndSave(firstImport(), *store.newContext());
            auto context = store.newContext();  // nothing of the first import in memory
            state.ResumeTiming();
            importAndSave(secondImport(), *context);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void check(int status, sqlite3* db) {
    if (status != SQLITE_OK && status != SQLITE_DONE) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The same rows, read from the same JSON, written by one prepared statement in one transaction,
// with the store's journal settings.
void bareInsert(sqlite3* db, const orvo::Array& questions) {
    check(sqlite3_exec(db,
                       "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                       "CREATE TABLE question (pk INTEGER PRIMARY KEY, remoteID, text, role,"
                       " placeholder, sortOrder, answerType, required, visible)",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO question VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                             -1, &insert, nullptr),
          db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    std::int64_t pk = 0;
    for (const orvo::Value& question : questions) {
        const auto text = BenchQuestion::text(question, "text");
        const auto role = BenchQuestion::text(question, "tat");
        const auto placeholder = BenchQuestion::text(question, "placeholder");
        sqlite3_bind_int64(insert, 1, ++pk);
        sqlite3_bind_int64(insert, 2, QVKJSONIntegerValue(question.find("id")));
        sqlite3_bind_text(insert, 3, text->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, role->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, placeholder->c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 6, QVKJSONIntegerValue(question.find("sort_order")));
        sqlite3_bind_int64(insert, 7, BenchQuestion::widget(question));
        sqlite3_bind_int(insert, 8, QVKJSONTruthValue(question.find("is_required")));
        sqlite3_bind_int(insert, 9, QVKJSONBoolDefaultYes(question.find("is_visible_in_form")));
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(insert);
}

void BM_BareSqliteInsert(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            Scratch scratch;
            sqlite3* db = nullptr;
            check(sqlite3_open(scratch.file().c_str(), &db), db);
            state.ResumeTiming();
            bareInsert(db, firstImport());
            state.PauseTiming();
            sqlite3_close(db);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_StoreImportNew)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreImportUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareSqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console report, keeping each benchmark's rows per second for the summary.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end()) {
                rates[run.benchmark_name()] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    firstImport();
    secondImport();
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto rate = [&](const char* name) {
        const auto found = reporter.rates.find(std::string(name) + "/real_time");
        return found != reporter.rates.end() ? found->second : 0.0;
    };
    const double bare = rate("BM_BareSqliteInsert");
    for (const char* name : {"BM_StoreImportNew", "BM_StoreImportUpdate", "BM_BareSqliteInsert"}) {
        std::printf("%-22s %12.0f rows/s\n", name, rate(name));
    }
    if (bare > 0) {
        std::printf("store import / bare insert: new %.2f, update %.2f (aim: at least 0.25)\n",
                    rate("BM_StoreImportNew") / bare, rate("BM_StoreImportUpdate") / bare);
    }
    benchmark::Shutdown();
    return 0;
}
