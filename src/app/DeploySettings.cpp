/*
 * Keeps the deployment settings in one map in memory, which Load fills from an INI file and Value
 * reads. A missing or unreadable file leaves the map empty, so lookups return the caller's
 * default. Load clears the map first, so entries made with Set last only until the next Load.
 */
#include "app/DeploySettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QtDebug>

QVariantMap& DeploySettings::values() {
    static QVariantMap map;
    return map;
}

void DeploySettings::Load(const QString& path) {
    QVariantMap& map = values();
    map.clear();
    if (!QFileInfo::exists(path)) {
        qInfo() << "deployment settings:" << path << "not found, built-in defaults in use";
        return;
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    if (settings.status() != QSettings::NoError) {
        qWarning() << "deployment settings:" << path << "unreadable, built-in defaults in use";
        return;
    }
    for (const QString& key : settings.allKeys()) {
        map.insert(key, settings.value(key));
    }
    qInfo() << "deployment settings: read" << map.size() << "keys from" << path;
}

QVariant DeploySettings::Value(const QString& key, const QVariant& defaultValue) {
    const QVariantMap& map = values();
    auto it = map.constFind(key);
    // The full name is tried first, so "General/unattended" stored through Set wins over the
    // file's entry, which is found as "unattended" once the eight leading characters are cut.
    if (it == map.constEnd() && key.startsWith(QLatin1String("General/"))) {
        // QSettings reports keys of the [General] group without the group name.
        it = map.constFind(key.mid(8));
    }
    return it == map.constEnd() ? defaultValue : it.value();
}

void DeploySettings::Set(const QString& key, const QVariant& value) {
    values().insert(key, value);
}

bool DeploySettings::Unattended() {
    return Value(QStringLiteral("General/unattended"), false).toBool();
}

bool DeploySettings::DryRun() {
    return Value(QStringLiteral("system/dry_run"), false).toBool();
}
