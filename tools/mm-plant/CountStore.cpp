#include "CountStore.h"

#include <sqlite3.h>

namespace plant {
namespace {

// A prepared statement freed on scope exit.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    void bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
    int step() { return sqlite3_step(stmt_); }
    std::string text(int column) const {
        const unsigned char* t = sqlite3_column_text(stmt_, column);
        return t ? reinterpret_cast<const char*>(t) : std::string();
    }
    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

std::unique_ptr<CountStore> CountStore::open(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 1000);
    std::unique_ptr<CountStore> store(new CountStore(db));
    const bool ready =
        store->exec("PRAGMA journal_mode=WAL") && store->exec("PRAGMA synchronous=NORMAL") &&
        store->exec(
            "CREATE TABLE IF NOT EXISTS day_count (day TEXT NOT NULL, machine TEXT NOT "
            "NULL, ok INTEGER NOT NULL, ng INTEGER NOT NULL, not_decidable INTEGER NOT "
            "NULL, PRIMARY KEY (day, machine))") &&
        store->exec(
            "CREATE TABLE IF NOT EXISTS kept_result (seq INTEGER PRIMARY KEY "
            "AUTOINCREMENT, machine TEXT NOT NULL, result_id TEXT NOT NULL, row TEXT NOT "
            "NULL, UNIQUE (machine, result_id))") &&
        store->exec(
            "CREATE INDEX IF NOT EXISTS kept_result_machine ON kept_result (machine, "
            "seq)");
    if (!ready) {
        *error = sqlite3_errmsg(db);
        return nullptr;
    }
    return store;
}

CountStore::CountStore(sqlite3* db) : db_(db) {}

CountStore::~CountStore() {
    sqlite3_close(db_);
}

bool CountStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CountStore::addResult(const std::string& day, const std::string& machine,
                           const std::string& result_id, Verdict verdict,
                           const std::string& row_json) {
    if (!exec("BEGIN")) {
        return false;
    }
    Statement count(db_,
                    "INSERT INTO day_count (day, machine, ok, ng, not_decidable) VALUES (?1, ?2, "
                    "?3, ?4, ?5) ON CONFLICT (day, machine) DO UPDATE SET ok = ok + ?3, ng = ng "
                    "+ ?4, not_decidable = not_decidable + ?5");
    Statement keep(db_,
                   "INSERT OR IGNORE INTO kept_result (machine, result_id, row) VALUES (?1, "
                   "?2, ?3)");
    Statement trim(db_,
                   "DELETE FROM kept_result WHERE machine = ?1 AND seq NOT IN (SELECT seq "
                   "FROM kept_result WHERE machine = ?1 ORDER BY seq DESC LIMIT ?2)");
    bool ok = count.ok() && keep.ok() && trim.ok();
    if (ok) {
        count.bind(1, day);
        count.bind(2, machine);
        count.bind(3, int64_t{verdict == Verdict::Ok});
        count.bind(4, int64_t{verdict == Verdict::Ng});
        count.bind(5, int64_t{verdict == Verdict::NotDecidable});
        keep.bind(1, machine);
        keep.bind(2, result_id);
        keep.bind(3, row_json);
        trim.bind(1, machine);
        trim.bind(2, int64_t{kKeptResults});
        ok =
            count.step() == SQLITE_DONE && keep.step() == SQLITE_DONE && trim.step() == SQLITE_DONE;
    }
    return exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

std::map<std::string, DayCounts> CountStore::countsOf(const std::string& day) {
    std::map<std::string, DayCounts> counts;
    Statement query(db_, "SELECT machine, ok, ng, not_decidable FROM day_count WHERE day = ?1");
    if (!query.ok()) {
        return counts;
    }
    query.bind(1, day);
    while (query.step() == SQLITE_ROW) {
        DayCounts& c = counts[query.text(0)];
        c.ok = query.integer(1);
        c.ng = query.integer(2);
        c.not_decidable = query.integer(3);
    }
    return counts;
}

std::vector<StoredResult> CountStore::keptResults() {
    std::vector<StoredResult> rows;
    Statement query(db_, "SELECT machine, result_id, row FROM kept_result ORDER BY seq");
    while (query.ok() && query.step() == SQLITE_ROW) {
        rows.push_back({query.text(0), query.text(1), query.text(2)});
    }
    return rows;
}

void CountStore::forgetDaysBefore(const std::string& day) {
    Statement drop(db_, "DELETE FROM day_count WHERE day < ?1");
    if (drop.ok()) {
        drop.bind(1, day);
        drop.step();
    }
}

}  // namespace plant
