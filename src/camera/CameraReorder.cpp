/*
 * Renames the per-position tables and template folders so that they follow their cameras to new
 * positions. Both kinds move in two phases: first everything that changes place is parked under a
 * temporary "cammer_reorder_" name, then each parked item takes its target name. MoveCameraData
 * ties them together, with the database transaction covering the tables and FolderMoves
 * remembering the folder renames, because a rollback cannot reach the file system.
 */
#include "camera/CameraReorder.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

#include "app/Limits.h"
#include "app/WorkDirLayout.h"

namespace {

QString TableName(int position) {
    return QStringLiteral("cammer%1").arg(position);
}

QString ParkedTable(int position) {
    return QStringLiteral("cammer_reorder_%1").arg(position);
}

bool TableExists(QSqlDatabase db, const QString& name) {
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"));
    query.addBindValue(name);
    return query.exec() && query.next() && query.value(0).toInt() > 0;
}

// Table names are built here from numbers only; SQL cannot bind an identifier.
bool RenameTable(QSqlDatabase db, const QString& from, const QString& to, QString* failure) {
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("alter table \"%1\" rename to \"%2\"").arg(from, to))) {
        return true;
    }
    *failure = QStringLiteral("%1 -> %2: %3").arg(from, to, query.lastError().text());
    return false;
}

// Parking first is what lets positions swap or rotate, since a direct rename would hit a name
// still in use. For order {1, 0}, cammer0 and cammer1 become cammer_reorder_0 and
// cammer_reorder_1, then cammer1 and cammer0. A position without a table is not parked, so its
// target ends up without one too.
bool MoveTables(QSqlDatabase db, const QVector<int>& order, QString* failure) {
    std::vector<int> parked;
    for (int i = 0; i < order.size(); ++i) {
        if (order[i] != i && TableExists(db, TableName(i))) {
            if (!RenameTable(db, TableName(i), ParkedTable(i), failure)) {
                return false;
            }
            parked.push_back(i);
        }
    }
    for (int i : parked) {
        if (!RenameTable(db, ParkedTable(i), TableName(order[i]), failure)) {
            return false;
        }
    }
    return true;
}

// Renames done so far, undone in reverse when a later one fails.
class FolderMoves {
  public:
    bool move(const QString& from, const QString& to, QString* failure) {
        if (QDir().rename(from, to)) {
            m_done.emplace_back(from, to);
            return true;
        }
        *failure = QStringLiteral("%1 -> %2").arg(from, to);
        return false;
    }
    // Undoing backwards takes folders out of their target names before the parked ones return to
    // their old names. For a swap, the last target must be vacated before the first phase can be
    // reversed.
    void undo() {
        for (auto it = m_done.rbegin(); it != m_done.rend(); ++it) {
            QDir().rename(it->second, it->first);
        }
        m_done.clear();
    }

  private:
    std::vector<std::pair<QString, QString>> m_done;
};

bool MoveFolders(const WorkDirLayout& layout, const QVector<int>& order, FolderMoves& moves,
                 QString* failure) {
    struct Parked {
        int camera;
        int detect;
        QString path;
    };
    std::vector<Parked> parked;
    for (int i = 0; i < order.size(); ++i) {
        if (order[i] == i) {
            continue;
        }
        for (int d = 0; d < kMaxDetections; ++d) {
            const QString from = layout.detectionDir(i, d);
            if (!QFileInfo(from).isDir()) {
                continue;
            }
            const QString to = layout.path(QStringLiteral("cammer_reorder_%1_%2").arg(i).arg(d));
            // A parking folder that already exists is refused rather than overwritten. In that
            // case move() was not called and failure is still empty, which is how the next check
            // tells it from a failed rename.
            if (QFileInfo::exists(to) || !moves.move(from, to, failure)) {
                if (failure->isEmpty()) {
                    *failure = QStringLiteral("%1 is in the way").arg(to);
                }
                return false;
            }
            parked.push_back({i, d, to});
        }
    }
    for (const Parked& p : parked) {
        const QString to = layout.detectionDir(order[p.camera], p.detect);
        if (QFileInfo::exists(to)) {
            // A moved position's folders were all parked above: anything here is foreign.
            *failure = QStringLiteral("%1 is in the way").arg(to);
            return false;
        }
        if (!moves.move(p.path, to, failure)) {
            return false;
        }
    }
    return true;
}

// Accepts {2, 0, 1}, but refuses {1, 1, 0} at the second 1 and {0, 3, 1} at the 3. The range test
// has to come before seen[target] is read. An empty order passes.
bool IsPermutation(const QVector<int>& order) {
    QVector<bool> seen(order.size(), false);
    for (int target : order) {
        if (target < 0 || target >= order.size() || seen[target]) {
            return false;
        }
        seen[target] = true;
    }
    return true;
}

}  // namespace

bool MoveCameraData(const WorkDirLayout& layout, QSqlDatabase paramDb, const QVector<int>& order,
                    QString* failure) {
    QString reason;
    // From here on the helpers can write through failure without a null check.
    failure = failure ? failure : &reason;
    failure->clear();
    if (!IsPermutation(order)) {
        *failure = QStringLiteral("the new order is not one position per camera");
        return false;
    }
    if (!paramDb.isOpen() || !paramDb.transaction()) {
        *failure = QStringLiteral("PARAM.db: %1").arg(paramDb.lastError().text());
        return false;
    }
    FolderMoves moves;
    // Tables go first, so a table failure stops before a folder is touched. The transaction stays
    // open during the folder moves, which keeps the table renames reversible until both halves
    // have succeeded.
    if (!MoveTables(paramDb, order, failure) || !MoveFolders(layout, order, moves, failure)) {
        moves.undo();
        paramDb.rollback();
        return false;
    }
    if (!paramDb.commit()) {
        *failure = QStringLiteral("PARAM.db: %1").arg(paramDb.lastError().text());
        // The folders already carry their new names here, so a failed commit has to take them back
        // as well.
        moves.undo();
        paramDb.rollback();
        return false;
    }
    return true;
}
