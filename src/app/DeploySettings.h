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
