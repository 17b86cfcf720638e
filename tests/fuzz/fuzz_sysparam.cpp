// The rows of PARAM.db's sysparam table, one "name=value" per line, loaded as the monitor loads
// them at start-up: each key's value parsed, then the range checks and derived fields.
#include "FuzzSupport.h"
#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "params/SystemParams.h"

#include <QHash>
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietQtMessages();
    static const bool catalogue = FillTextCatalogue() > 0;
    FUZZ_CHECK(catalogue);

    QHash<QString, QString> rows;
    for (const QString& line : QString::fromUtf8(FuzzBytes(data, size)).split(QLatin1Char('\n'))) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) {
            rows.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    SystemParams record;
    for (const SystemParamKey* key : SystemParamKeys()) {
        const auto row = rows.constFind(QLatin1String(key->name));
        if (row != rows.constEnd()) {
            ParseParamValue(*key, *row, record);
        }
    }
    const QString password = rows.value(QStringLiteral("password"));
    if (IsUsablePassword(password)) {
        record.password = password;
    }
    PasswordMatches(password, QStringLiteral("1"));
    ApplyLoadChecks(record);

    // Every position a page edits loads inside its range.
    for (const ParamRange& range : SystemParamRanges()) {
        const SystemParamKey* key = FindSystemParamKey(QLatin1String(range.key));
        FUZZ_CHECK(key != nullptr);
        const QStringList fields =
            FormatParamValue(*key, record).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        FUZZ_CHECK(fields.size() >= range.position);
        const int value = fields[range.position - 1].toInt();
        FUZZ_CHECK((value >= range.min && value <= range.max) || (range.zeroAllowed && value == 0));
    }
    // What is saved loads back unchanged.
    for (const SystemParamKey* key : SystemParamKeys()) {
        SystemParams copy = record;
        const QString text = FormatParamValue(*key, record);
        ParseParamValue(*key, text, copy);
        FUZZ_CHECK(FormatParamValue(*key, copy) == text);
    }
    g_languageIndex = record.language_index;
    FUZZ_CHECK(!UiText(0).isEmpty());
    return 0;
}
