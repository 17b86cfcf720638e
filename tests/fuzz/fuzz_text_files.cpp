// The small text files of the working directory: the first byte chooses the file, the rest is
// its content. count.txt (archive counters), restime.txt (start of the statistics day),
// time.txt (day of the operation records) and sysadd.txt (current parameter group).
#include "FuzzSupport.h"
#include "detection/CountFile.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "stats/HourlyResultCounter.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    QuietQtMessages();
    const QByteArray text = FuzzBytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: {
            const CameraCounts counts = ParseCountText(QString::fromUtf8(text));
            for (int c = 0; c < kMaxCameras; ++c) {
                FUZZ_CHECK(counts.total[c] >= 0 && counts.total[c] <= kCountFileMaxValue);
                FUZZ_CHECK(counts.ng[c] >= 0 && counts.ng[c] <= kCountFileMaxValue);
            }
            // What is written reads back the same.
            const CameraCounts again = ParseCountText(FormatCountText(counts));
            FUZZ_CHECK(again.total == counts.total && again.ng == counts.ng);
            break;
        }
        case 1: {
            const QDateTime start = ParseDayStartText(text);
            if (start.isValid()) {
                // The day's archive file is named after this date.
                FUZZ_CHECK(start.date().isValid());
                const QString name = start.date().toString(QStringLiteral("yyyy-MM-dd"));
                FUZZ_CHECK(QDate::fromString(name, QStringLiteral("yyyy-MM-dd")) == start.date());
            }
            break;
        }
        case 2: {
            const QString day = ParseRecordDayText(text);
            // The day names "RECORD/<day>.db": never anything but a date.
            FUZZ_CHECK(day.isEmpty() ||
                       QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid());
            FUZZ_CHECK(!day.contains(QLatin1Char('/')) && !day.contains(QLatin1Char('.')));
            break;
        }
        default: {
            const int index = ParseGroupIndexText(text);
            // What is written reads back the same.
            FUZZ_CHECK(ParseGroupIndexText(QByteArray::number(index) + '\n') == index);
            break;
        }
    }
    return 0;
}
