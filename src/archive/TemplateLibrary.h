#pragma once

#include <QString>
#include <vector>

#include <opencv2/core.hpp>

// The good-cycle images of one camera and detection: "Temp number" slots, each a W x H frame
// (1 byte per pixel, or 4 for colour cameras), persisted as "./cammer%1%2/template%3.bmp".
// Slot 0 is always present. A slot's buffer is allocated when it first holds a template and is
// reused afterwards, so absent slots cost no memory.
class TemplateLibrary {
  public:
    TemplateLibrary(int cameraIndex, int detection, int width, int height, bool colour,
                    int capacity);

    // "./cammer%1%2" and its template files (camera and detection 0-based here, 1-based in names).
    static QString FolderPath(int cameraIndex, int detection);
    static QString FilePath(int cameraIndex, int detection, int slot);
    QString folderPath() const { return FolderPath(m_camera, m_detection); }
    QString filePath(int slot) const { return FilePath(m_camera, m_detection, slot); }

    // Reads every slot file; a file of the wrong size or depth leaves its slot absent. Without a
    // template 0 the synthetic one (a bright centre rectangle) takes its place.
    void Load();

    // The stand-in for a missing template 0: 255 for W/4 <= x <= 3(W/4) and H/4 <= y <= 3(H/4),
    // 0 elsewhere (blue, green and red alike in colour).
    static cv::Mat SyntheticTemplate(int width, int height, bool colour);

    // Stores `frame` as template 0 and writes its file (resampling, template auto update).
    bool SaveReTrainImage(const cv::Mat& frame);

    // Slot for a new template: the first absent one, or, with all slots used, the slot of the
    // oldest template file other than template 0. A file left from a larger "Temp number" is
    // deleted and the last slot is used. Marks the slot present.
    int ChooseSlot();
    // ChooseSlot, copy `frame` into it and write its file; returns the slot or -1 for a frame
    // of the wrong size or type.
    int AddTemplate(const cv::Mat& frame);

    // Deletes template `slot` (never 0): slot absent, file removed, the shown template moves to
    // the next present slot. False when refused.
    bool DeleteTemplate(int slot);
    // Resampling: only slot 0 stays (in memory); every "template*" file of the folder goes.
    void DeleteAll();

    int capacity() const { return static_cast<int>(m_present.size()); }
    int count() const { return m_count; }
    // Changes with every template taken, added, deleted or loaded: a model trained at another
    // revision was trained from other pictures.
    quint64 revision() const { return m_revision; }
    // A picture of this camera is among the templates (not only the stand-in for template 0).
    bool hasTakenTemplate() const { return m_count > (m_syntheticFirst ? 1 : 0); }
    bool present(int slot) const;
    const cv::Mat& slot(int slot) const;
    int shownTemplate() const { return m_shown; }
    void setShownTemplate(int slot);
    // Present slot following `slot` (wrapping), and the one before it.
    int NextPresent(int slot) const;
    int PreviousPresent(int slot) const;
    // Present slots in slot order, at most count() of them.
    std::vector<int> PresentSlots() const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool colour() const { return m_colour; }
    size_t bytesHeld() const;

  private:
    cv::Mat& Buffer(int slot);

    int m_camera;
    int m_detection;
    int m_width;
    int m_height;
    bool m_colour;
    std::vector<cv::Mat> m_slots;
    std::vector<bool> m_present;
    int m_count = 0;
    quint64 m_revision = 0;
    bool m_syntheticFirst = false;
    int m_shown = 0;
};
