/*
 * Mounts and unmounts a USB disk, sets the clocks and starts touch calibration by running system
 * programs through a replaceable runner. mount() leads from the blkid listing through pickDevice
 * to the mount command, and believes the mount table rather than an exit status. After a
 * successful mount the caller writes to the returned path and then calls syncAndUnmount.
 */
#include "app/RemovableDisk.h"

#include <QFile>
#include <QRegularExpression>
#include <QtDebug>

#include "app/DeploySettings.h"

namespace {

constexpr int kMountWaitMs = 1000;
constexpr int kClockWaitMs = 3000;

// An empty std::function throws when called, so it is replaced here and m_run can be called
// without a test.
RemovableDisk::Runner OrDefault(const RemovableDisk::Runner& run) {
    return run ? run : RemovableDisk::Runner(&SystemCommands::Run);
}

// "/dev/sdb1" and the like: no blanks, no quotes, no "..".
bool PlainDevicePath(const QString& path) {
    static const QRegularExpression kDevice(QStringLiteral("^/dev/[A-Za-z0-9_./-]+$"));
    return kDevice.match(path).hasMatch() && !path.contains(QStringLiteral(".."));
}

}  // namespace

RemovableDisk::RemovableDisk(Runner runner) : m_run(OrDefault(runner)) {}

QString RemovableDisk::mountPoint() {
    return DeploySettings::Value(QStringLiteral("usb/mount_point"), QStringLiteral("/mnt"))
        .toString();
}

// An ext4 line sets the disk to avoid. With /dev/sda2 as ext4, base becomes /dev/sda; a vfat
// /dev/sda1 after it contains base and is skipped, and a vfat /dev/sdb1 is returned. A vfat line
// ahead of the first ext4 line is passed over because base is still empty, and a later ext4 line
// replaces base.
QString RemovableDisk::pickDevice(const QByteArray& blkidOutput) {
    QString base;
    const QStringList lines = QString::fromLocal8Bit(blkidOutput).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            continue;
        }
        const QString device = line.left(colon);
        if (line.contains(QStringLiteral("TYPE=\"ext4\""))) {
            QString stripped = device;
            while (!stripped.isEmpty() && stripped.back().isDigit()) {
                stripped.chop(1);
            }
            base = stripped;
            continue;
        }
        const bool removable = line.contains(QStringLiteral("TYPE=\"vfat\"")) ||
                               line.contains(QStringLiteral("TYPE=\"ntfs\"")) ||
                               line.contains(QStringLiteral("TYPE=\"exfat\""));
        if (removable && !base.isEmpty() && !device.contains(base) && PlainDevicePath(device)) {
            return device;
        }
    }
    return QString();
}

// The ok flag tells an unreadable table from an empty one, as both give an empty string.
QString RemovableDisk::readMounts(bool* ok) const {
    QFile file(
        DeploySettings::Value(QStringLiteral("usb/proc_mounts"), QStringLiteral("/proc/mounts"))
            .toString());
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString RemovableDisk::mount() {
    const SystemCommands::Result listing = m_run(QStringLiteral("blkid"), {}, kMountWaitMs);
    const QString device = pickDevice(listing.output);
    if (device.isEmpty()) {
        qInfo() << "removable disk: none found";
        return QString();
    }
    const QString point = mountPoint();
    bool ok = false;
    const QString before = readMounts(&ok);
    // Without the table there is no telling what is mounted, so the method stops before it
    // unmounts or mounts anything.
    if (!ok) {
        qWarning() << "removable disk: mount table unreadable";
        return QString();
    }
    // Mounts can be stacked on one point and one umount takes off the topmost, so it is run once
    // for each table line that contains the point.
    const int mounted = before.split(QLatin1Char('\n')).filter(point).size();
    for (int i = 0; i < mounted; ++i) {
        m_run(QStringLiteral("umount"), {point}, kMountWaitMs);
    }
    m_run(QStringLiteral("mount"), {device, point}, kMountWaitMs);
    const QString after = readMounts(&ok);
    // The table puts the device and its mount point side by side, as in "/dev/sdb1 /mnt".
    if (!ok || !after.contains(device + QLatin1Char(' ') + point)) {
        qWarning().noquote() << "removable disk:" << device << "did not appear at" << point;
        return QString();
    }
    qInfo().noquote() << "removable disk:" << device << "mounted at" << point;
    return point;
}

void RemovableDisk::syncAndUnmount() {
    m_run(QStringLiteral("sync"), {}, -1);
    m_run(QStringLiteral("umount"), {mountPoint()}, kMountWaitMs);
}

void SetSystemClock(const QDateTime& when, const RemovableDisk::Runner& run) {
    const RemovableDisk::Runner runner = OrDefault(run);
    // The system clock comes first because hwclock --systohc copies from it; the other way round
    // the hardware clock would get the old time.
    runner(QStringLiteral("date"),
           {QStringLiteral("-s"), when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
           kClockWaitMs);
    runner(QStringLiteral("hwclock"), {QStringLiteral("--systohc")}, kClockWaitMs);
}

void RunTouchCalibration(const RemovableDisk::Runner& run) {
    const QString program =
        DeploySettings::Value(QStringLiteral("system/calibration_program"), QStringLiteral("./tsc"))
            .toString();
    OrDefault(run)(program, {}, -1);
}
