// Store benchmarks, each case paired with bare SQLite doing the same rows in the store's own
// schema (a copy of a file that the store created: the same table, columns and indexes), with the
// store's journal settings, opening, schema and settings outside the timed region on both sides:
// - import/new/N: N question JSON objects imported as one array into an empty store and saved in
//   one save, against N bare prepared inserts in one transaction (N = 1k, 10k, 100k);
// - import/update/N: the same N questions, revised, imported again into the filled store by a
//   fresh context, against the same bare inserts;
// - lookup/N: N look-ups one at a time by identifier in a store of N questions, against bare
//   look-ups through an index on the identifier column (the bare side adds one when the store's
//   schema has none); the 100k case is left out when the growth from 1k to 10k, carried on,
//   would make it take more than 20 s;
// - find-or-create/N: N questions imported one JSON object at a time into an empty store, then
//   saved, against a bare look-up and insert per row in one transaction.
// Ratios are the store's rate over the bare rate (medians of paired runs); the growth lines show
// whether a series is linear (x10 per step) or quadratic (x100).
//
// The Question entity is the Feedback model's (its attributes and their indexes, without its
// relationships to other entities), served by a class with a small importer of its own that sets a
// handful of the question's fields, so that the benchmark does not depend on the app's full
// question import.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/PairedRuns.h"
#include "model/entities/QVKFeedbackModel.h"
#include "model/entities/QVKManagedFeedbackObject.h"
#include "model/entities/QVKQuestion.h"
#include "model/import/QVKConvenience.h"
#include "model/import/QVKJSON.h"
#include "model/import/QVKJSONFields.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"

namespace {

namespace fs = std::filesystem;
using bench::PairedRuns;

// The store's layout of the Question entity: table "e_<Entity>", columns "a_<attribute>".
constexpr const char* kTable = "e_Question";
constexpr const char* kIdentifierColumn = "a_remoteID";
constexpr std::int64_t kFirstID = 1000;

// The question's fields that both sides read, in byte order, found in one walk per object.
enum QuestionField {
    kAnswerWidget,
    kID,
    kIsRequired,
    kIsVisible,
    kPlaceholder,
    kSortOrder,
    kTat,
    kText
};
constexpr QVKJSONKeys<8> kQuestionFields({"answer_widget", "id", "is_required",
                                          "is_visible_in_form", "placeholder", "sort_order", "tat",
                                          "text"});

// The benchmark's own question importer: text, role, placeholder, sort order, widget and flags.
class BenchQuestion : public QVKQuestion {
public:
    void setPropertiesFromJSONObject(const orvo::Value& object) override {
        const QVKJSONFields fields(object, kQuestionFields);
        setText(text(fields[kText]).value_or(""));
        setRole(text(fields[kTat]));
        setPlaceholder(text(fields[kPlaceholder]));
        setSortOrder(QVKJSONValueOrNil(fields[kSortOrder]) != nullptr
                         ? std::optional(QVKJSONIntegerValue(fields[kSortOrder]))
                         : std::nullopt);
        setAnswerType(widget(fields[kAnswerWidget]));
        setRequired(QVKJSONTruthValue(fields[kIsRequired]));
        setVisible(QVKJSONBoolDefaultYes(fields[kIsVisible]));
    }

    static std::optional<std::string> text(const orvo::Value* field) {
        const orvo::Value* value = QVKJSONValueOrNil(field);
        return value != nullptr && value->text() != nullptr ? std::optional(*value->text())
                                                            : std::nullopt;
    }
    static std::int64_t widget(const orvo::Value* field) {
        static const std::map<std::string, std::int64_t, std::less<>> widgets = {
            {"Text Field", 0},   {"Text Area", 1}, {"Popup", 2},
            {"Radio Button", 3}, {"Check Box", 4}, {"Required File Zone", 5}};
        const auto name = text(field);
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
        if (attribute.indexed) {
            question.indexAttribute(attribute.name);
        }
    }
    question.addDependentKey("ID", {"remoteID"});
    return model;
}

orvo::Array questionsJSON(int rows, const char* textSuffix) {
    orvo::Array questions;
    questions.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        orvo::Dictionary question;
        question["id"] = kFirstID + i;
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

// The JSON of `rows` questions, first as imported and then revised; made once per size.
const orvo::Array& questions(int rows, bool revised) {
    static std::map<std::pair<int, bool>, orvo::Array> made;
    auto found = made.find({rows, revised});
    if (found == made.end()) {
        found =
            made.emplace(std::pair(rows, revised), questionsJSON(rows, revised ? " (revised)" : ""))
                .first;
    }
    return found->second;
}

// The identifiers of `rows` questions in a fixed shuffled order.
const std::vector<std::int64_t>& lookupOrder(int rows) {
    static std::map<int, std::vector<std::int64_t>> made;
    auto& order = made[rows];
    if (order.empty()) {
        for (int i = 0; i < rows; ++i) {
            order.push_back(kFirstID + i);
        }
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
    }
    return order;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_store_import: %s\n", what.c_str());
    std::abort();
}

// A fresh folder, removed with its files at the end.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "bench-store-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("no temporary folder");
        }
        folder_ = pattern;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path file(const std::string& name = "feedback.sqlite") const { return folder_ / name; }
    // A copy of a closed store file, under the usual name.
    fs::path copyOf(const fs::path& original) const {
        fs::copy_file(original, file());
        return file();
    }

private:
    fs::path folder_;
};

struct Store {
    explicit Store(const fs::path& file)
        : coordinator(std::make_shared<orvo::store::PersistentStoreCoordinator>(questionModel())) {
        if (const orvo::Status added = coordinator->addStore(file); !added.ok()) {
            fail("cannot open the store: " + added.error().description());
        }
    }
    std::shared_ptr<orvo::store::ObjectContext> newContext() const {
        return orvo::store::ObjectContext::make(
            orvo::store::ObjectContext::ConcurrencyType::MainQueue, coordinator);
    }
    std::shared_ptr<orvo::store::PersistentStoreCoordinator> coordinator;
};

bool importAndSave(const orvo::Array& json, orvo::store::ObjectContext& context) {
    auto imported = QVKManagedFeedbackObject::importFromJSONArray<BenchQuestion>(json, context);
    return imported.size() == json.size() && context.save().ok();
}

// Store files made once for the whole run and copied for every side of every pair: the empty
// store, and per size the store filled by an import of that many questions.
class Templates {
public:
    const fs::path& empty() {
        if (empty_.empty()) {
            empty_ = folder_.file("empty.sqlite");
            Store store(empty_);  // creates the schema
        }
        return empty_;
    }
    const fs::path& filled(int rows) {
        fs::path& file = filled_[rows];
        if (file.empty()) {
            file = folder_.file("filled-" + std::to_string(rows) + ".sqlite");
            fs::copy_file(empty(), file);
            Store store(file);
            if (!importAndSave(questions(rows, false), *store.newContext())) {
                fail("the filling import failed");
            }
        }
        return file;
    }

private:
    Scratch folder_;
    fs::path empty_;
    std::map<int, fs::path> filled_;
};

Templates* gTemplates = nullptr;

// The store's sides.

double storeImport(int rows, bool update) {
    Scratch scratch;
    Store store(scratch.copyOf(update ? gTemplates->filled(rows) : gTemplates->empty()));
    auto context = store.newContext();  // nothing of an earlier import in memory
    bool ok = false;
    const double seconds =
        PairedRuns::seconds([&] { ok = importAndSave(questions(rows, update), *context); });
    return ok ? seconds : -1;
}

double storeLookups(int rows) {
    Scratch scratch;
    Store store(scratch.copyOf(gTemplates->filled(rows)));
    auto context = store.newContext();
    bool ok = true;
    const double seconds = PairedRuns::seconds([&] {
        QVKConvenience convenience(*context);
        for (const std::int64_t id : lookupOrder(rows)) {
            ok = convenience.findFeedbackObjectWithEntityName("Question", id) != nullptr && ok;
        }
    });
    return ok ? seconds : -1;
}

double storeFindOrCreate(int rows) {
    Scratch scratch;
    Store store(scratch.copyOf(gTemplates->empty()));
    auto context = store.newContext();
    bool ok = true;
    const double seconds = PairedRuns::seconds([&] {
        for (const orvo::Value& question : questions(rows, false)) {
            ok =
                QVKManagedFeedbackObject::importFromJSONObject<BenchQuestion>(question, *context) &&
                ok;
        }
        ok = context->save().ok() && ok;
    });
    return ok ? seconds : -1;
}

// The bare sides: one connection to a copy of a store file, with the store's journal settings.
class Bare {
public:
    explicit Bare(const fs::path& file) {
        check(sqlite3_open(file.c_str(), &db_));
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL");
    }
    Bare(const Bare&) = delete;
    Bare& operator=(const Bare&) = delete;
    ~Bare() { sqlite3_close(db_); }

    void exec(const std::string& sql) {
        check(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr));
    }

    // An index on the identifier column, added when the store's schema has none.
    void indexIdentifiers() {
        Statement find(*this, std::string("SELECT 1 FROM pragma_index_list('") + kTable +
                                  "') AS l, pragma_index_info(l.name) AS i WHERE i.seqno = 0 AND "
                                  "i.name = '" +
                                  kIdentifierColumn + "'");
        if (!find.step()) {
            exec(std::string("CREATE INDEX bench_identifier ON ") + kTable + " (" +
                 kIdentifierColumn + ")");
        }
    }

    class Statement {
    public:
        Statement(Bare& bare, const std::string& sql) : bare_(bare) {
            bare_.check(sqlite3_prepare_v2(bare_.db_, sql.c_str(), -1, &statement_, nullptr));
        }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement() { sqlite3_finalize(statement_); }
        sqlite3_stmt* get() const { return statement_; }
        // True for a row, false when done; resets after done.
        bool step() {
            const int status = sqlite3_step(statement_);
            if (status == SQLITE_ROW) {
                return true;
            }
            bare_.check(status);
            sqlite3_reset(statement_);
            return false;
        }
        void reset() { sqlite3_reset(statement_); }

    private:
        Bare& bare_;
        sqlite3_stmt* statement_ = nullptr;
    };

    // The question's fields read from its JSON, bound as the store's import sets them.
    static void bindQuestion(sqlite3_stmt* insert, const orvo::Value& question) {
        const QVKJSONFields fields(question, kQuestionFields);
        const auto text = [&](QuestionField field) {
            return BenchQuestion::text(fields[field]).value_or("");
        };
        sqlite3_bind_int64(insert, 1, QVKJSONIntegerValue(fields[kID]));
        sqlite3_bind_text(insert, 2, text(kText).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, text(kTat).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, text(kPlaceholder).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, QVKJSONIntegerValue(fields[kSortOrder]));
        sqlite3_bind_int64(insert, 6, BenchQuestion::widget(fields[kAnswerWidget]));
        sqlite3_bind_int(insert, 7, QVKJSONTruthValue(fields[kIsRequired]));
        sqlite3_bind_int(insert, 8, QVKJSONBoolDefaultYes(fields[kIsVisible]));
    }
    static std::string insertSql() {
        return std::string("INSERT INTO ") + kTable +
               " (a_remoteID, a_text, a_role, a_placeholder, a_sortOrder, a_answerType,"
               " a_required, a_visible) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
    }

private:
    void check(int status) {
        if (status != SQLITE_OK && status != SQLITE_DONE) {
            fail(std::string("sqlite: ") + sqlite3_errmsg(db_));
        }
    }

    sqlite3* db_ = nullptr;
};

double bareInsert(int rows) {
    Scratch scratch;
    Bare bare(scratch.copyOf(gTemplates->empty()));
    return PairedRuns::seconds([&] {
        Bare::Statement insert(bare, Bare::insertSql());
        bare.exec("BEGIN");
        for (const orvo::Value& question : questions(rows, false)) {
            Bare::bindQuestion(insert.get(), question);
            insert.step();
        }
        bare.exec("COMMIT");
    });
}

double bareLookups(int rows) {
    Scratch scratch;
    Bare bare(scratch.copyOf(gTemplates->filled(rows)));
    bare.indexIdentifiers();
    bool ok = true;
    const double seconds = PairedRuns::seconds([&] {
        Bare::Statement select(
            bare, std::string("SELECT * FROM ") + kTable + " WHERE " + kIdentifierColumn + " = ?1");
        std::string text;
        std::int64_t number = 0;
        for (const std::int64_t id : lookupOrder(rows)) {
            sqlite3_bind_int64(select.get(), 1, id);
            ok = select.step() && ok;
            for (int column = 0; column < sqlite3_column_count(select.get()); ++column) {
                if (sqlite3_column_type(select.get(), column) == SQLITE_TEXT) {
                    text.assign(
                        reinterpret_cast<const char*>(sqlite3_column_text(select.get(), column)),
                        static_cast<std::size_t>(sqlite3_column_bytes(select.get(), column)));
                } else {
                    number += sqlite3_column_int64(select.get(), column);
                }
            }
            select.reset();
        }
        benchmark::DoNotOptimize(number);
    });
    return ok ? seconds : -1;
}

double bareFindOrCreate(int rows) {
    Scratch scratch;
    Bare bare(scratch.copyOf(gTemplates->empty()));
    bare.indexIdentifiers();
    return PairedRuns::seconds([&] {
        Bare::Statement select(bare, std::string("SELECT pk FROM ") + kTable + " WHERE " +
                                         kIdentifierColumn + " = ?1");
        Bare::Statement insert(bare, Bare::insertSql());
        bare.exec("BEGIN");
        for (const orvo::Value& question : questions(rows, false)) {
            sqlite3_bind_int64(select.get(), 1, QVKJSONIntegerValue(question.find("id")));
            if (select.step()) {
                select.reset();
                continue;
            }
            Bare::bindQuestion(insert.get(), question);
            insert.step();
        }
        bare.exec("COMMIT");
    });
}

std::string sizeName(int rows) {
    return rows >= 1000 ? std::to_string(rows / 1000) + "k" : std::to_string(rows);
}

void addCases(int pairs) {
    constexpr int kSizes[] = {1000, 10000, 100000};
    for (const int rows : kSizes) {
        const double goal = rows == 10000 ? 0.5 : 0;
        for (const bool update : {false, true}) {
            PairedRuns::add(
                {std::string("import/") + (update ? "update/" : "new/") + sizeName(rows),
                 "bare inserts",
                 bench::Compare::rate,
                 goal,
                 [rows, update] { return storeImport(rows, update); },
                 [rows] { return bareInsert(rows); },
                 {}},
                pairs);
        }
    }
    for (const int rows : kSizes) {
        bench::PairedCase lookups{"lookup/" + sizeName(rows),
                                  "bare indexed look-ups",
                                  bench::Compare::rate,
                                  rows == 10000 ? 0.5 : 0,
                                  [rows] { return storeLookups(rows); },
                                  [rows] { return bareLookups(rows); },
                                  {}};
        if (rows > 10000) {
            // The growth seen from 1k to 10k, carried on to 100k: a quadratic store would take
            // minutes per pair.
            lookups.skipReason = [] {
                const double small = PairedRuns::subjectSeconds("lookup/1k");
                const double medium = PairedRuns::subjectSeconds("lookup/10k");
                const double estimate = small > 0 ? medium * (medium / small) : -1;
                return estimate > 20
                           ? "left out: at the growth from 1k to 10k it would take "
                             "about " +
                                 std::to_string(static_cast<int>(estimate)) + " s per look-up run"
                           : std::string();
            };
        }
        PairedRuns::add(std::move(lookups), pairs);
    }
    for (const int rows : {1000, 10000}) {
        PairedRuns::add({"find-or-create/" + sizeName(rows),
                         "bare look-up and insert",
                         bench::Compare::rate,
                         0,
                         [rows] { return storeFindOrCreate(rows); },
                         [rows] { return bareFindOrCreate(rows); },
                         {}},
                        pairs);
    }
}

// How the store's time grows along a series: x10 per step is linear, x100 quadratic.
void printGrowth(const std::string& series, const std::vector<int>& sizes) {
    std::string line;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        const double before = PairedRuns::subjectSeconds(series + sizeName(sizes[i - 1]));
        const double after = PairedRuns::subjectSeconds(series + sizeName(sizes[i]));
        if (before > 0 && after > 0) {
            char step[96];
            std::snprintf(step, sizeof step, "  %s -> %s: x%.1f", sizeName(sizes[i - 1]).c_str(),
                          sizeName(sizes[i]).c_str(), after / before);
            line += step;
        }
    }
    if (!line.empty()) {
        std::printf("growth of %-16s%s (linear x10 per step)\n", series.c_str(), line.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = PairedRuns::parseOptions(
        &argc, argv, 3, "Store imports and look-ups against bare SQLite in the same schema.");
    Templates templates;
    gTemplates = &templates;
    addCases(pairs);
    benchmark::RunSpecifiedBenchmarks();
    PairedRuns::printSummary();
    std::printf("\n");
    printGrowth("import/new/", {1000, 10000, 100000});
    printGrowth("import/update/", {1000, 10000, 100000});
    printGrowth("lookup/", {1000, 10000, 100000});
    printGrowth("find-or-create/", {1000, 10000});
    benchmark::Shutdown();
    return 0;
}
