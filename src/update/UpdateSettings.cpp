/*
 * Fills the settings from the deployment settings, passing the struct's own initial values as
 * fallbacks so that those defaults are kept in one place. The base URL has no fallback, and
 * backupTimeout_ms is not read, so it keeps its ten minutes.
 */
#include "update/UpdateSettings.h"

#include "app/DeploySettings.h"

UpdateSettings UpdateSettings::FromDeploySettings() {
    UpdateSettings s;
    s.baseUrl = DeploySettings::Value(QStringLiteral("update/base_url")).toString();
    s.installDir =
        DeploySettings::Value(QStringLiteral("update/install_dir"), s.installDir).toString();
    s.backupDir =
        DeploySettings::Value(QStringLiteral("update/backup_dir"), s.backupDir).toString();
    s.requireChecksum =
        DeploySettings::Value(QStringLiteral("update/require_checksum"), false).toBool();
    s.listingTimeout_ms =
        DeploySettings::Value(QStringLiteral("update/listing_timeout_ms"), s.listingTimeout_ms)
            .toInt();
    s.downloadStall_ms =
        DeploySettings::Value(QStringLiteral("update/download_stall_ms"), s.downloadStall_ms)
            .toInt();
    return s;
}
