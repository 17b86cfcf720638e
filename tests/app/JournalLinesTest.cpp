/*
 * Checks which messages become journal lines and when a stream counts as the journal. The first
 * test runs Format over a table in which an empty expected string means the message is left out.
 * The second compares an open file's device and inode with JOURNAL_STREAM.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryFile>

#include "app/JournalLines.h"

namespace {

struct FormatCase {
    QtMsgType type;
    const char* category;
    const char* text;
    const char* expected;
};

}  // namespace

TEST(JournalLines, ImportantLinesCarryTheirPriorityOthersStayOut) {
    // Information needs the category "important" to pass, warnings and worse pass under "default",
    // and debug stays out even when important.
    const FormatCase cases[] = {
        {QtWarningMsg, "default", "IO board lost", "<4>IO board lost\n"},
        {QtCriticalMsg, "default", "disk full", "<3>disk full\n"},
        {QtFatalMsg, "default", "no memory", "<2>no memory\n"},
        {QtInfoMsg, "important", "application 17 release", "<6>application 17 release\n"},
        {QtInfoMsg, "default", "cycle summary: n=1", ""},
        {QtInfoMsg, nullptr, "touch once", ""},
        {QtDebugMsg, "important", "debug", ""},
        // Every line of a multi-line message keeps the priority.
        {QtWarningMsg, "default", "first\nsecond", "<4>first\n<4>second\n"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(JournalLines::Format(c.type, c.category, c.text), QByteArray(c.expected))
            << c.text;
    }
}

TEST(JournalLines, StreamIsTheJournalOnlyWhenDeviceAndInodeMatch) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    struct stat st {};
    ASSERT_EQ(::fstat(file.handle(), &st), 0);
    // Both are read before the loop overwrites the variable: the flag tells an unset variable from
    // one set to nothing.
    const QByteArray saved = qgetenv("JOURNAL_STREAM");
    const bool wasSet = qEnvironmentVariableIsSet("JOURNAL_STREAM");

    const QByteArray device = QByteArray::number(qulonglong(st.st_dev));
    const QByteArray inode = QByteArray::number(qulonglong(st.st_ino));
    // The value must read device:inode. Two cases are off by one in a single part, one lacks the
    // device and one is empty.
    const struct {
        QByteArray value;
        bool journal;
    } cases[] = {{device + ':' + inode, true},
                 {device + ':' + QByteArray::number(qulonglong(st.st_ino) + 1), false},
                 {QByteArray::number(qulonglong(st.st_dev) + 1) + ':' + inode, false},
                 {inode, false},
                 {"", false}};
    for (const auto& c : cases) {
        qputenv("JOURNAL_STREAM", c.value);
        EXPECT_EQ(JournalLines::IsJournalStream(file.handle()), c.journal) << c.value.constData();
    }
    if (wasSet) {
        qputenv("JOURNAL_STREAM", saved);
    } else {
        qunsetenv("JOURNAL_STREAM");
    }
}
