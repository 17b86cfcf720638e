/*
 * Turns an entry of the password box into a login level by comparing it with the service code
 * first and the stored password second.
 */
#include "ui/main/LoginCheck.h"

#include "app/DeploySettings.h"
#include "params/SystemParams.h"

QString ServiceCode(bool passwordProtection, const QDateTime& now) {
    QString code =
        DeploySettings::Value(QStringLiteral("login/service_code"), QStringLiteral("9274"))
            .toString();
    if (passwordProtection) {
        // "hh" without an AM/PM mark is the 24-hour clock: 5 March, 14:20 adds 030514.
        code += now.toString(QStringLiteral("MMddhh"));
    }
    return code;
}

int LoginLevelFor(const QString& entry, const SystemParams& params, const QDateTime& now) {
    const QString service = ServiceCode(params.password_enabled != 0, now);
    if (!entry.isEmpty() && !service.isEmpty() && entry == service) {
        return kLoginService;
    }
    return PasswordMatches(params.password, entry) ? kLoginOperator : kLoginNone;
}
