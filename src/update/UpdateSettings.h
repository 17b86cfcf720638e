#pragma once

#include <QString>

// Where packages come from and go to, from the deployment settings:
//   update/base_url          (unset)        update server listing, ends in "monitor/";
//                                           unset: nothing is fetched
//   update/install_dir       /root/bin-DOD  installation folder, where packages are staged
//   update/backup_dir        /root          where the installation backup is kept
//   update/require_checksum  false          refuse packages listed without "<name>.sha256"
//   update/listing_timeout_ms   1000        per index page
//   update/download_stall_ms   30000        a download that receives nothing this long fails
struct UpdateSettings {
    QString baseUrl;
    QString installDir = QStringLiteral("/root/bin-DOD");
    QString backupDir = QStringLiteral("/root");
    bool requireChecksum = false;
    int listingTimeout_ms = 1000;
    int downloadStall_ms = 30000;
    int backupTimeout_ms = 10 * 60 * 1000;

    static UpdateSettings FromDeploySettings();
};
