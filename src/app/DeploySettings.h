#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "app/WorkDirLayout.h"

// Settings made once per plant, kept in "deploy.ini" in the working directory (QSettings, INI
// format) and read once at start-up. A missing file or key means the built-in default. Nothing
// that reaches the network or the operating system works from any other source.
//
// Keys:
//   General/unattended      false  questions asked with no operator present take their safe
//                                  answer and are logged instead of waiting (demo and tests)
//   system/dry_run          false  operating-system commands are only logged, never run
//   backlight/power_file    /sys/class/backlight/intel_backlight/bl_power
//   backlight/on_value      0      written to the power file to switch the backlight on
//   backlight/off_value     1      written to switch it off
//   update/...                     update server and staging, see update/UpdateSettings.h
//   simulation/cameras      2      cameras offered by the simulated family (1-8)
//   login/service_code      9274   service code of the password box; while password protection
//                                  is on, the month, day and hour (MMddhh) follow it
//   genicam/discover        false  GenICam cameras found by broadcast (GigE Vision) and USB
//                                  enumeration; the plant's file sets it true. Off, only the
//                                  cameras named below are contacted
//   genicam/cameras         (none) IPv4 addresses of GigE Vision cameras opened directly,
//                                  comma separated
//   genicam/local_address   (none) local address that reaches them; none = the interface on
//                                  the camera's subnet
//   genicam/trigger_source  Line0  source of the external trigger (Software: by command)
//   genicam/frame_timeout_ms 3000  a free-running camera with no frame for this long is lost
//   genicam/width, height   1920, 1080  image size asked of the camera (0 = as it is set)
//   camera/allow_simulation true   with no camera at all, run on two simulated cameras (said in
//                                  the log and the operation records at every start); false:
//                                  every position without a camera counts as lost (clamp held)
//   fotric/addresses        (none) Fotric thermal cameras, comma-separated "host" or
//                                  "host:port" (REST port, default 10080; stream on the next)
//   hikthermal/addresses    (none) Hikvision thermal cameras, comma-separated "host" or
//                                  "host:port" (port 8000 by default); none: nothing is probed
//   hikthermal/user         admin  login of those cameras
//   hikthermal/password     (none) their password (the factory file carries the cameras' own)
//   update/factory_stage    /root/bin-DOD/newupdate.tar.gz  where "restore factory set" stages
//                                  the factory archive for the next start
//   test/freeze_gui_ms      0      tests only: SIGUSR2 blocks the GUI thread this long (see
//                                  GuiFreezeTrigger.h)
class DeploySettings {
  public:
    // Reads the file (relative paths are against the working directory). Replaces what was read
    // before; without a file every key has its default.
    static void Load(const QString& path = WorkDirLayout::current().deploySettings());

    static QVariant Value(const QString& key, const QVariant& defaultValue = QVariant());
    // Overrides one key in memory (tests, and the demo's command line of tools).
    static void Set(const QString& key, const QVariant& value);

    static bool Unattended();
    static bool DryRun();

  private:
    static QVariantMap& values();
};
