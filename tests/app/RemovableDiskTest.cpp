/*
 * Checks how a removable disk is chosen and mounted, and which commands set the clock and start
 * touch calibration, without touching the real system. A fake runner takes the place of process
 * execution: it notes every command line and keeps a mount table in a file, which the disk code
 * reads through the usb/proc_mounts setting. Each case therefore needs its table written before
 * mount() is called.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/DeploySettings.h"
#include "app/RemovableDisk.h"
#include "support/TestSupport.h"

namespace {

// A fake operating system: blkid answers with a fixture, mount and umount edit a mount table
// file that usb/proc_mounts points at.
struct FakeSystem {
    QByteArray blkid;
    bool mountWorks = true;
    QString mounts;
    QStringList calls;

    // Rewrites the whole file from the table. The QFile closes on return, so whoever opens the
    // path next sees the complete text.
    void writeMounts() const {
        QFile file(mounts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(table.toLocal8Bit());
    }
    QString table;

    // The returned function holds a pointer to this object, so the FakeSystem must outlive the
    // disk that uses it; the tests declare it first.
    RemovableDisk::Runner runner() {
        return [this](const QString& program, const QStringList& args, int) {
            calls << (QStringList{program} + args).join(QLatin1Char(' '));
            SystemCommands::Result result;
            result.started = result.finished = true;
            // Every command reports success, even a mount that changes nothing. In the "mount
            // fails" case only the mount table can show that the disk is not there.
            result.exitCode = 0;
            if (program == QLatin1String("blkid")) {
                result.output = blkid;
            } else if (program == QLatin1String("mount") && mountWorks) {
                table += args.value(0) + QLatin1Char(' ') + args.value(1) + " vfat rw 0 0\n";
                writeMounts();
            } else if (program == QLatin1String("umount")) {
                QStringList lines = table.split(QLatin1Char('\n'));
                for (int i = 0; i < lines.size(); ++i) {
                    // Drops only the first line containing the argument. With /mnt as argument,
                    // both lines of the "already mounted twice" case would match, so it takes two
                    // calls to clear them.
                    if (lines[i].contains(args.value(0))) {
                        lines.removeAt(i);
                        break;
                    }
                }
                table = lines.join(QLatin1Char('\n'));
                writeMounts();
            }
            return result;
        };
    }
};

const char* const kExt4 = "/dev/sda1: UUID=\"a\" TYPE=\"ext4\" PARTUUID=\"x\"\n";
const char* const kVfat = "/dev/sdb1: UUID=\"B1\" TYPE=\"vfat\"\n";

struct Case {
    const char* name;
    QByteArray blkid;
    QString mountedBefore;
    bool mountWorks;
    QString expected;   // mount point or ""
    int umountsBefore;  // umount runs before the mount
};

TEST(RemovableDisk, MountFollowsBlkidAndTheMountTable) {
    TempWorkDir dir;
    const QString mounts = dir.filePath("mounts");
    DeploySettings::Set("usb/proc_mounts", mounts);
    const QString mnt = RemovableDisk::mountPoint();
    // A candidate must come after the ext4 line and lie on another disk: /dev/sda3 is refused
    // because the ext4 partition is /dev/sda1. Malformed lines, such as a device name with a space
    // and a semicolon, are passed over and the search goes on to /dev/sdb1.
    const Case cases[] = {
        {"ext4 then vfat", QByteArray(kExt4) + kVfat, "", true, mnt, 0},
        {"vfat before ext4", QByteArray(kVfat) + kExt4, "", true, "", 0},
        {"ntfs", QByteArray(kExt4) + "/dev/sdc1: TYPE=\"ntfs\"\n", "", true, mnt, 0},
        {"exfat", QByteArray(kExt4) + "/dev/sdd2: TYPE=\"exfat\"\n", "", true, mnt, 0},
        {"no ext4", "/dev/sdb1: TYPE=\"vfat\"\n/dev/sdc1: TYPE=\"xfs\"\n", "", true, "", 0},
        {"vfat on the system disk", QByteArray(kExt4) + "/dev/sda3: TYPE=\"vfat\"\n", "", true, "",
         0},
        {"odd lines",
         QByteArray("garbage\n\n:TYPE=\"vfat\"\n") + kExt4 + "/dev/sdb1 x; rm: TYPE=\"vfat\"\n" +
             kVfat,
         "", true, mnt, 0},
        {"already mounted twice", QByteArray(kExt4) + kVfat,
         "/dev/sdx1 /mnt vfat rw 0 0\n/dev/sdy1 /mnt/sub vfat rw 0 0\n", true, mnt, 2},
        {"mount fails", QByteArray(kExt4) + kVfat, "", false, "", 0},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        system.mounts = mounts;
        system.blkid = c.blkid;
        system.mountWorks = c.mountWorks;
        system.table = c.mountedBefore;
        system.writeMounts();
        RemovableDisk disk(system.runner());
        EXPECT_EQ(disk.mount(), c.expected) << c.name;
        // Counts the unmounts of stale entries; the checks below want the mount itself to be the
        // last command.
        const int umounts = system.calls.filter(QStringLiteral("umount")).size();
        EXPECT_EQ(umounts, c.umountsBefore) << c.name;
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(system.calls.last().startsWith(QStringLiteral("mount /dev/sd"))) << c.name;
            EXPECT_TRUE(system.calls.last().endsWith(QStringLiteral(" ") + mnt)) << c.name;
        }
    }
    // No mount table: no disk, and nothing mounted.
    DeploySettings::Set("usb/proc_mounts", dir.filePath("missing"));
    // The fake's own table path differs from the setting, so nothing it does could make the
    // missing table appear.
    FakeSystem system;
    system.mounts = dir.filePath("unused");
    system.blkid = QByteArray(kExt4) + kVfat;
    RemovableDisk disk(system.runner());
    EXPECT_EQ(disk.mount(), QString());
    EXPECT_TRUE(system.calls.filter(QStringLiteral("mount /dev")).isEmpty());
    // The setting outlives this test, so it is pointed at the system's table again.
    DeploySettings::Set("usb/proc_mounts", QStringLiteral("/proc/mounts"));
}

TEST(RemovableDisk, ExtFourBaseStripsOnlyTrailingDigits) {
    // /dev/nvme0n1p2 loses only its last digit and becomes /dev/nvme0n1p, which /dev/nvme0n1p3
    // also starts with, so that partition counts as the same disk. /dev/mmcblk has no digit to
    // lose and does not match /dev/sdb.
    EXPECT_EQ(RemovableDisk::pickDevice("/dev/nvme0n1p2: TYPE=\"ext4\"\n"
                                        "/dev/nvme0n1p3: TYPE=\"vfat\"\n"),
              QString());
    EXPECT_EQ(RemovableDisk::pickDevice("/dev/mmcblk: TYPE=\"ext4\"\n/dev/sdb: TYPE=\"vfat\"\n"),
              QStringLiteral("/dev/sdb"));
}

TEST(RemovableDisk, ClockAndCalibrationUseArgumentLists) {
    QStringList calls;
    auto runner = [&calls](const QString& program, const QStringList& args, int) {
        // Joined with a bar so that the space inside the date argument shows it was passed as one
        // piece.
        calls << (QStringList{program} + args).join(QLatin1Char('|'));
        return SystemCommands::Result{};
    };
    SetSystemClock(QDateTime(QDate(2026, 12, 14), QTime(17, 5, 9)), runner);
    RunTouchCalibration(runner);
    // The order matters: hwclock copies the system clock to the hardware clock, so date has to set
    // it first.
    EXPECT_EQ(calls, QStringList({"date|-s|2026-12-14 17:05:09", "hwclock|--systohc", "./tsc"}));
}

}  // namespace
