#pragma once

#include <QByteArray>
#include <QtGlobal>

// The important lines of the log, for the system journal. Under systemd the monitor's standard
// error is the journal's stream (JOURNAL_STREAM names it); a line written there with a "<N>"
// priority prefix becomes a journal entry of that priority.
namespace JournalLines {

// The name of the information lines that go to the journal (see ImportantLog.h).
constexpr const char* kImportantCategory = "important";

// True when JOURNAL_STREAM ("<device>:<inode>") names the file behind descriptor fd.
bool IsJournalStream(int fd);

// What to write for one message: warnings and worse always, information lines of the important
// category, nothing else (empty). Every line of a multi-line text carries the priority.
QByteArray Format(QtMsgType type, const char* category, const QByteArray& text);

}  // namespace JournalLines
