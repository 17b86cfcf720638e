/*
 * Decides whether standard error is the journal and turns a log message into lines the journal can
 * rank. The logger asks IsJournalStream once at set-up and then passes messages through Format,
 * where an empty result means nothing to write.
 */
#include "app/JournalLines.h"

#include <sys/stat.h>

#include <cstring>

#include "app/ImportantLog.h"

Q_LOGGING_CATEGORY(lcImportant, JournalLines::kImportantCategory)

namespace JournalLines {

bool IsJournalStream(int fd) {
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    const int colon = stream.indexOf(':');
    // An unset variable gives -1 and a leading colon gives 0; both mean no journal.
    if (colon <= 0) {
        return false;
    }
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
    const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
    struct stat st {};
    if (!deviceOk || !inodeOk || ::fstat(fd, &st) != 0) {
        return false;
    }
    // The variable is inherited even when standard error was redirected, so the descriptor's own
    // device and inode decide.
    return qulonglong(st.st_dev) == device && qulonglong(st.st_ino) == inode;
}

QByteArray Format(QtMsgType type, const char* category, const QByteArray& text) {
    // Syslog priorities: 2 critical, 3 error, 4 warning, 6 information.
    char priority = 0;
    switch (type) {
        case QtFatalMsg:
            priority = '2';
            break;
        case QtCriticalMsg:
            priority = '3';
            break;
        case QtWarningMsg:
            priority = '4';
            break;
        case QtInfoMsg:
            if (category && std::strcmp(category, kImportantCategory) == 0) {
                priority = '6';
            }
            break;
        case QtDebugMsg:
            break;
    }
    if (!priority) {
        return {};
    }
    const QByteArray prefix = QByteArray("<") + priority + '>';
    QByteArray out;
    // The text "a\nb" as a warning becomes "<4>a\n<4>b\n"; without its own prefix the second line
    // would lose the priority.
    for (const QByteArray& line : text.split('\n')) {
        out += prefix + line + '\n';
    }
    return out;
}

}  // namespace JournalLines
