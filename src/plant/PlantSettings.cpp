/*
 * Reads the settings without refusing any of them and judges them in a separate step.
 * fromDeploySettings fills the struct, turning numbers that do not parse into -1, and problem()
 * then returns the first fault it meets, in a fixed order. topic() and describe() only join the
 * fields, so a topic is well formed only for settings that problem() has passed.
 */
#include "plant/PlantSettings.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "app/DeploySettings.h"

namespace {
// The allowed characters leave out '/', '+' and '#', which have a meaning of their own in MQTT
// topics, so a checked name cannot split a level or act as a wildcard.
bool IsTopicLevel(const QString& text, int maxLength) {
    static const QRegularExpression level(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return !text.isEmpty() && text.size() <= maxLength && level.match(text).hasMatch();
}

QString Text(const char* key, const QString& fallback = {}) {
    return DeploySettings::Value(QStringLiteral("plant/") + QLatin1String(key), fallback)
        .toString()
        .trimmed();
}

// A number that is not one reads as -1, which every range check refuses.
int Number(const char* key, int fallback) {
    // An invalid or blank value takes the fallback, while "18x3" fails toInt and becomes -1, so a
    // typing error does not run with the default.
    const QVariant value = DeploySettings::Value(QStringLiteral("plant/") + QLatin1String(key));
    if (!value.isValid() || value.toString().trimmed().isEmpty()) {
        return fallback;
    }
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : -1;
}
}  // namespace

PlantSettings PlantSettings::fromDeploySettings() {
    PlantSettings s;
    s.host = Text("host");
    s.port = Number("port", kDefaultPort);
    s.machine = Text("machine");
    s.prefix = Text("prefix", s.prefix);
    s.ca = Text("ca");
    // The login values skip Text() and its trimming, since blanks at either end may be part of
    // them.
    s.user = DeploySettings::Value(QStringLiteral("plant/user")).toString();
    s.password = DeploySettings::Value(QStringLiteral("plant/password")).toString();
    s.outboxLimit = Number("outbox_limit", kDefaultOutboxLimit);
    return s;
}

QString PlantSettings::problem() const {
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9.:_-]+$"));
    // The pattern needs at least one character, so the empty host of a switched-off link is
    // refused too: ask enabled() first.
    if (!hostName.match(host).hasMatch()) {
        return QStringLiteral("plant/host is not a host name or address");
    }
    // Reserved names never resolve: refused here rather than asked of a name server.
    if (host.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive) ||
        host.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0) {
        return QStringLiteral("plant/host %1 cannot be resolved").arg(host);
    }
    if (port < 1 || port > 65535) {
        return QStringLiteral("plant/port must be 1 to 65535");
    }
    if (!IsTopicLevel(machine, kMaxMachineLength)) {
        return QStringLiteral(
            "plant/machine must be 1 to 64 letters, digits, '-' or '_' (it is a topic level)");
    }
    // split keeps empty parts, so an empty prefix, "a//b" and "/a" each hold an empty level and
    // are refused.
    const QStringList levels = prefix.split(QLatin1Char('/'));
    for (const QString& level : levels) {
        if (!IsTopicLevel(level, kMaxMachineLength)) {
            return QStringLiteral(
                "plant/prefix must be topic levels of letters, digits, '-' or '_' joined by '/'");
        }
    }
    if (!ca.isEmpty() && !QFileInfo(ca).isFile()) {
        return QStringLiteral("plant/ca names no readable file: %1").arg(ca);
    }
    if (!password.isEmpty() && user.isEmpty()) {
        return QStringLiteral("plant/password is set without plant/user");
    }
    if (outboxLimit < 1) {
        return QStringLiteral("plant/outbox_limit must be a positive number of messages");
    }
    return {};
}

QString PlantSettings::topic(const QString& kind) const {
    return prefix + QLatin1Char('/') + machine + QLatin1Char('/') + kind;
}

QString PlantSettings::describe() const {
    return QStringLiteral("broker %1:%2, machine %3, topics %4/%3/..., %5, %6")
        .arg(host)
        .arg(port)
        .arg(machine, prefix)
        .arg(ca.isEmpty() ? QStringLiteral("no TLS") : QStringLiteral("TLS"))
        .arg(user.isEmpty() ? QStringLiteral("no login") : QStringLiteral("with login"));
}
