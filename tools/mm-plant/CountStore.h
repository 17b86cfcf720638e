#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PlantMessage.h"

struct sqlite3;
struct sqlite3_stmt;

namespace plant {

struct DayCounts {
    int64_t ok = 0;
    int64_t ng = 0;
    int64_t not_decidable = 0;
};

struct StoredResult {
    std::string machine;
    std::string result_id;
    std::string row_json;
};

// mm-plant's own small SQLite file: the OK/NG counts per day and machine and each machine's
// last results, so a restart of mm-plant keeps today's counts and the result lists.
class CountStore {
  public:
    static constexpr int kKeptResults = 50;

    // nullptr (and the reason in *error) when the file cannot be opened or created.
    static std::unique_ptr<CountStore> open(const std::string& path, std::string* error);
    ~CountStore();
    CountStore(const CountStore&) = delete;
    CountStore& operator=(const CountStore&) = delete;

    // One result: its day's count and its row among the machine's last kKeptResults, in one
    // transaction.
    bool addResult(const std::string& day, const std::string& machine, const std::string& result_id,
                   Verdict verdict, const std::string& row_json);

    std::map<std::string, DayCounts> countsOf(const std::string& day);

    // Every machine's kept results, oldest first.
    std::vector<StoredResult> keptResults();

    // Drops the counts of days before this one ("yyyy-MM-dd" sorts as text).
    void forgetDaysBefore(const std::string& day);

  private:
    explicit CountStore(sqlite3* db);
    bool exec(const char* sql);
    bool prepareWrites();

    sqlite3* db_;
    // Prepared once: a result is written several times a second on a busy plant.
    sqlite3_stmt* add_count_ = nullptr;
    sqlite3_stmt* keep_row_ = nullptr;
    sqlite3_stmt* trim_rows_ = nullptr;
};

}  // namespace plant
