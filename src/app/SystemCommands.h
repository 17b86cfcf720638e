#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The one way the monitor asks the operating system for anything: restart, power-off, mount,
// clock, backlight, calibration. Programs run with argument lists (never a shell line built
// from data). With the deployment setting system/dry_run on, nothing runs: each command is
// logged and recorded, and reported as succeeded with empty output.
class SystemCommands {
  public:
    struct Result {
        bool started = false;
        bool finished = false;  // ended within the time limit
        int exitCode = -1;
        QByteArray output;  // standard output and error merged
    };

    // timeoutMs < 0 waits until the program ends.
    static Result Run(const QString& program, const QStringList& arguments, int timeoutMs);
    // Writes text to a device or control file (the backlight power file, for example).
    static bool WriteControlFile(const QString& path, const QByteArray& text);

    static void Reboot();
    static void PowerOff();
    static void SetBacklight(bool on);

    // Commands seen in dry-run mode, as "program arg1 arg2" lines (tests read them).
    static QStringList Recorded();
    static void ClearRecorded();
};
