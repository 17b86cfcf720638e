#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>
#include <vector>

class CameraStation;
class ParameterEditSession;
class QWidget;
struct SystemParams;

// What the parameter pages need from the window that opens them. The main window fills it; tests
// replace the questions and messages. Every function may be left empty: the defaults show the
// kit's boxes, record through the operation records and treat the user as not logged in.
struct PageServices {
    ParameterEditSession* session = nullptr;

    // Current user level (0 not logged in, 1 primary, 2 advanced).
    std::function<int()> userLevel;
    // Asks for at least `level` (shows the login box when below it); true when it is held.
    std::function<bool(int level)> requireLevel;
    // The advanced login lasts until the next opening of the dialog or accept of the page.
    std::function<void()> lowerAdvancedLevel;

    // A two-button question; true on yes.
    std::function<bool(const QString& text)> ask;
    // A one-button message.
    std::function<void(const QString& text)> inform;
    // The time dialog; false when cancelled.
    std::function<bool(QDateTime* chosen)> pickDateTime;

    // Writes one operation record with the current user level.
    std::function<void(const QString& text)> record;
    // Lets the window write out its pending data before a restart.
    std::function<void()> flush;
    // Zeroes the detection counters and rewrites the counter file.
    std::function<void()> resetCounters;
    // The window shows this camera (0-based) while its parameters are edited.
    std::function<void(int camera)> showCamera;
    // Leaves the program (after the records and the parameters are saved).
    std::function<void()> exitProgram;
    // A change was saved (`before` is the record it replaced): the running detection takes it
    // at once. False when copied regions could not be written.
    std::function<bool(const SystemParams& before)> applySaved;
    // Camera i goes to position order[i] at the next start, with its regions and templates;
    // false (nothing changed) with the reason when they could not be moved.
    std::function<bool(const QVector<int>& order, QString* failure)> reorderCameras;
    // "Save all as test images": the detection's switch (not a stored parameter).
    std::function<bool()> testImages;
    std::function<void(bool on)> setTestImages;
    // Mounts the removable disk for "Update PG": its mount point, or "" when there is none.
    std::function<QString()> mountDisk;

    // Camera stations by position (null where no camera is), for the live preview.
    std::vector<CameraStation*> stations;
    int cameraCount = 1;
    int detectionCount = 2;

    // Installation folder (the working directory) copied by the export.
    QString installationDir;

    // The helpers below apply the defaults.
    int level() const;
    bool require(int level) const;
    bool question(int message) const;
    bool questionText(const QString& text) const;
    void message(int message) const;
    void messageText(const QString& text) const;
    void writeRecord(const QString& text) const;
    void flushAll() const;
};

// Key of deploy.ini naming where the factory archive is staged for the next start.
constexpr const char* kFactoryStageKey = "update/factory_stage";
constexpr const char* kFactoryStageDefault = "/root/bin-DOD/newupdate.tar.gz";
