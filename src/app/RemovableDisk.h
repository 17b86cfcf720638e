#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "app/SystemCommands.h"

// The removable USB disk and the other operating-system steps of the parameter pages: mount at
// the mount point, sync and unmount, the system clock, touch calibration. Every program runs
// through SystemCommands with an argument list; no text from blkid or the user reaches a shell.
//
// Deployment settings (defaults as on the panel):
//   usb/mount_point          /mnt
//   usb/proc_mounts          /proc/mounts
//   system/calibration_program  ./tsc
class RemovableDisk {
  public:
    using Runner = std::function<SystemCommands::Result(
        const QString& program, const QStringList& arguments, int timeoutMs)>;

    // Tests replace the runner (and point usb/proc_mounts at a fixture); the default runs
    // SystemCommands::Run.
    explicit RemovableDisk(Runner runner = Runner());

    // Finds the removable disk in the blkid listing, unmounts whatever is at the mount point,
    // mounts the disk there and checks /proc/mounts. Returns the mount point, or "" for no disk
    // (the caller offers the retry box).
    QString mount();
    // After writing to the disk: sync, then unmount.
    void syncAndUnmount();

    // The removable partition of a blkid listing: the first vfat, ntfs or exfat device that
    // follows an ext4 line and is not on the ext4 line's disk; "" when there is none. Device
    // paths that are not plain "/dev/..." names are ignored.
    static QString pickDevice(const QByteArray& blkidOutput);

    static QString mountPoint();

  private:
    QString readMounts(bool* ok) const;
    Runner m_run;
};

// Sets the system clock and the hardware clock ("date -s", "hwclock --systohc").
void SetSystemClock(const QDateTime& when, const RemovableDisk::Runner& run = {});
// Runs the touch calibration program and waits for it; the caller restarts afterwards.
void RunTouchCalibration(const RemovableDisk::Runner& run = {});
