/*
 * Keeps verdict counts per day and machine, and the newest result rows of each machine, in an
 * SQLite file. A store is handed out only once its tables exist and its three write statements
 * have compiled. Writing reuses those statements inside one transaction, while reading prepares a
 * statement for each call. Nothing here takes a lock, so callers must keep calls on one store from
 * overlapping.
 */
#include "CountStore.h"

#include <sqlite3.h>

namespace plant {
namespace {

// A prepared statement freed on scope exit.
class Statement {
  public:
    // A failed prepare leaves the pointer null, which ok() reports and the destructor accepts.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }
    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the step.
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
        // SQLite usually returns a handle even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to a second for a lock held by another connection. It is set first so that the
    // setup statements below wait too.
    sqlite3_busy_timeout(db, 1000);
    // From here the store owns the handle, so the early return below closes it.
    std::unique_ptr<CountStore> store(new CountStore(db));
    // The tables come before prepareWrites, because SQLite checks table names when it compiles a
    // statement.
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
            "seq)") &&
        store->prepareWrites();
    // The message is copied before the return destroys the store and the connection with it.
    if (!ready) {
        *error = sqlite3_errmsg(db);
        return nullptr;
    }
    return store;
}

CountStore::CountStore(sqlite3* db) : db_(db) {}

CountStore::~CountStore() {
    // Statements go first, since sqlite3_close refuses a connection that still has some. Those
    // never prepared are null, which finalize ignores.
    sqlite3_finalize(add_count_);
    sqlite3_finalize(keep_row_);
    sqlite3_finalize(trim_rows_);
    sqlite3_close(db_);
}

bool CountStore::prepareWrites() {
    // The first result of a day inserts the row and later ones add to it: an Ok and then an Ng
    // leave 1, 1, 0.
    const char* add_count =
        "INSERT INTO day_count (day, machine, ok, ng, not_decidable) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (day, machine) DO UPDATE SET ok = ok + ?3, ng = ng + ?4, not_decidable = "
        "not_decidable + ?5";
    // For a machine and result id already kept, the first row stays and the new one is dropped
    // without an error.
    const char* keep_row =
        "INSERT OR IGNORE INTO kept_result (machine, result_id, row) VALUES (?1, ?2, ?3)";
    // Keeps the ?2 newest rows of one machine: with a limit of 3 and seq 4, 7, 9 and 12, row 4
    // goes.
    const char* trim_rows =
        "DELETE FROM kept_result WHERE machine = ?1 AND seq NOT IN (SELECT seq FROM kept_result "
        "WHERE machine = ?1 ORDER BY seq DESC LIMIT ?2)";
    return sqlite3_prepare_v2(db_, add_count, -1, &add_count_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_, keep_row, -1, &keep_row_, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(db_, trim_rows, -1, &trim_rows_, nullptr) == SQLITE_OK;
}

bool CountStore::exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The count, the kept row and the trimming take effect together or not at all.
bool CountStore::addResult(const std::string& day, const std::string& machine,
                           const std::string& result_id, Verdict verdict,
                           const std::string& row_json) {
    auto text = [](sqlite3_stmt* stmt, int index, const std::string& value) {
        sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    };
    auto run = [](sqlite3_stmt* stmt) {
        const bool done = sqlite3_step(stmt) == SQLITE_DONE;
        // A stepped statement must be reset before it can be bound again for the next result.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return done;
    };
    if (!exec("BEGIN")) {
        return false;
    }
    text(add_count_, 1, day);
    text(add_count_, 2, machine);
    // The comparisons yield 1 for the matching verdict and 0 for the others, so one statement
    // serves them all.
    sqlite3_bind_int64(add_count_, 3, verdict == Verdict::Ok);
    sqlite3_bind_int64(add_count_, 4, verdict == Verdict::Ng);
    sqlite3_bind_int64(add_count_, 5, verdict == Verdict::NotDecidable);
    text(keep_row_, 1, machine);
    text(keep_row_, 2, result_id);
    text(keep_row_, 3, row_json);
    text(trim_rows_, 1, machine);
    sqlite3_bind_int64(trim_rows_, 2, kKeptResults);
    const bool ok = run(add_count_) && run(keep_row_) && run(trim_rows_);
    if (!ok) {
        // Whatever did not run still holds its values.
        sqlite3_reset(keep_row_);
        sqlite3_clear_bindings(keep_row_);
        sqlite3_reset(trim_rows_);
        sqlite3_clear_bindings(trim_rows_);
    }
    // After a rollback the result is false even if the rollback itself succeeded.
    return exec(ok ? "COMMIT" : "ROLLBACK") && ok;
}

std::map<std::string, DayCounts> CountStore::countsOf(const std::string& day) {
    std::map<std::string, DayCounts> counts;
    Statement query(db_, "SELECT machine, ok, ng, not_decidable FROM day_count WHERE day = ?1");
    // A failed query looks the same to the caller as a day without counts: an empty map.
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
    // Rows come in the order they were stored, oldest first, with the machines mixed.
    Statement query(db_, "SELECT machine, result_id, row FROM kept_result ORDER BY seq");
    while (query.ok() && query.step() == SQLITE_ROW) {
        rows.push_back({query.text(0), query.text(1), query.text(2)});
    }
    return rows;
}

void CountStore::forgetDaysBefore(const std::string& day) {
    // Days are compared as text, so they must be written in a form that sorts by date, such as
    // yyyy-MM-dd. The given day itself stays, and kept results are not touched.
    Statement drop(db_, "DELETE FROM day_count WHERE day < ?1");
    if (drop.ok()) {
        drop.bind(1, day);
        drop.step();
    }
}

}  // namespace plant
