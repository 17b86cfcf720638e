/*
 * Holds the template images of one camera and detection in memory and mirrors changes to BMP
 * files. Load() fills the slots from disk; saving, adding and deleting then update both sides.
 * m_present marks the slots in use and m_count must equal their number, so the two change
 * together. After Load() slot 0 is always present, with a synthetic picture if its file can't be
 * used. m_revision rises with each change to the set, which lets a user of the templates notice
 * that derived data is out of date.
 */
#include "archive/TemplateLibrary.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtDebug>

#include "app/WorkDirLayout.h"
#include "archive/BmpFile.h"

// At least one slot is created whatever the capacity, so slot 0 can be indexed without a check.
TemplateLibrary::TemplateLibrary(int cameraIndex, int detection, int width, int height, bool colour,
                                 int capacity)
    : m_camera(cameraIndex),
      m_detection(detection),
      m_width(std::max(0, width)),
      m_height(std::max(0, height)),
      m_colour(colour),
      m_slots(static_cast<size_t>(std::max(1, capacity))),
      m_present(static_cast<size_t>(std::max(1, capacity)), false) {}

QString TemplateLibrary::FolderPath(int cameraIndex, int detection) {
    return WorkDirLayout::current().detectionDir(cameraIndex, detection);
}

QString TemplateLibrary::FilePath(int cameraIndex, int detection, int slot) {
    return WorkDirLayout::current().templateFile(cameraIndex, detection, slot);
}

// Pixels are allocated on first use, so unused slots cost almost nothing. Size and type match the
// accepted frames, so copyTo fills this memory without reallocating. The slot number is not
// checked here.
cv::Mat& TemplateLibrary::Buffer(int slot) {
    cv::Mat& m = m_slots[static_cast<size_t>(slot)];
    if (m.empty()) {
        m = cv::Mat::zeros(m_height, m_width, m_colour ? CV_8UC4 : CV_8UC1);
    }
    return m;
}

bool TemplateLibrary::present(int slot) const {
    return slot >= 0 && slot < capacity() && m_present[static_cast<size_t>(slot)];
}

// The static Mat gives an out-of-range call something valid to refer to. A deleted slot still
// returns its old pixels, so ask present() first.
const cv::Mat& TemplateLibrary::slot(int slot) const {
    static const cv::Mat kEmpty;
    if (slot < 0 || slot >= capacity()) {
        return kEmpty;
    }
    return m_slots[static_cast<size_t>(slot)];
}

void TemplateLibrary::Load() {
    ++m_revision;
    m_count = 0;
    m_syntheticFirst = false;
    const int channels = m_colour ? 4 : 1;
    for (int n = 0; n < capacity(); ++n) {
        const cv::Mat image = ReadImageExactly(filePath(n), m_width, m_height, channels);
        // A file of the wrong size or depth counts as missing, just like one that can't be read.
        if (image.empty()) {
            m_present[static_cast<size_t>(n)] = false;
            // Wipes pixels from an earlier load but keeps the memory; a slot never used stays
            // unallocated.
            if (!m_slots[static_cast<size_t>(n)].empty()) {
                m_slots[static_cast<size_t>(n)].setTo(0);
            }
            continue;
        }
        image.copyTo(Buffer(n));
        m_present[static_cast<size_t>(n)] = true;
        ++m_count;
    }
    if (!m_present[0]) {
        SyntheticTemplate(m_width, m_height, m_colour).copyTo(Buffer(0));
        m_syntheticFirst = true;
        m_present[0] = true;
        ++m_count;
    }
    m_shown = 0;
}

cv::Mat TemplateLibrary::SyntheticTemplate(int width, int height, bool colour) {
    cv::Mat m = cv::Mat::zeros(std::max(0, height), std::max(0, width), colour ? CV_8UC4 : CV_8UC1);
    // Corners are inclusive: for 640 x 480, x runs from 160 to 480 and y from 120 to 360, a white
    // block of 321 x 241. With a width or height of 0 the end falls before the start and nothing
    // is drawn.
    const int x0 = width / 4, x1 = std::min(width - 1, 3 * (width / 4));
    const int y0 = height / 4, y1 = std::min(height - 1, 3 * (height / 4));
    if (x1 >= x0 && y1 >= y0) {
        m(cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1))
            .setTo(colour ? cv::Scalar(255, 255, 255, 0) : cv::Scalar(255));
    }
    return m;
}

bool TemplateLibrary::SaveReTrainImage(const cv::Mat& frame) {
    if (frame.rows != m_height || frame.cols != m_width ||
        frame.type() != (m_colour ? CV_8UC4 : CV_8UC1)) {
        qWarning() << "template: frame of the wrong size or type for" << filePath(0);
        return false;
    }
    // Counted only when slot 0 was absent, or retraining would raise m_count each time.
    if (!m_present[0]) {
        m_present[0] = true;
        ++m_count;
    }
    frame.copyTo(Buffer(0));
    m_syntheticFirst = false;
    ++m_revision;
    // Memory already holds the new frame, so false here means it is in use but not on disk; for a
    // rejected frame, false means nothing changed.
    if (!WriteBmpAtomically(filePath(0), Buffer(0))) {
        qWarning() << "template: could not write" << filePath(0);
        return false;
    }
    return true;
}

// A free slot is marked present and counted here, so the caller must fill it. A slot chosen for
// replacement is already counted.
int TemplateLibrary::ChooseSlot() {
    if (m_count < capacity()) {
        for (int n = 0; n < capacity(); ++n) {
            if (!m_present[static_cast<size_t>(n)]) {
                m_present[static_cast<size_t>(n)] = true;
                ++m_count;
                return n;
            }
        }
    }
    // All slots used: replace the template whose file is oldest, never template 0. Names that
    // are not "template<number>.bmp" are skipped rather than read as slot 0.
    static const QRegularExpression kName(QStringLiteral("^template(\\d{1,9})\\.bmp$"));
    QDir dir(folderPath());
    // QDir::Time lists newest first, so Reversed puts the oldest file at the front and the first
    // acceptable name wins.
    const QStringList names =
        dir.entryList({QStringLiteral("template*.bmp")}, QDir::Files, QDir::Time | QDir::Reversed);
    int chosen = -1;
    QString chosenName;
    for (const QString& name : names) {
        const QRegularExpressionMatch match = kName.match(name);
        if (!match.hasMatch()) {
            continue;
        }
        const int n = match.captured(1).toInt();
        if (n == 0) {
            continue;
        }
        chosen = n;
        chosenName = name;
        break;
    }
    const int last = capacity() - 1;
    if (chosen < 0) {
        // No file to go by (removed behind our back): use the last slot.
        return std::max(1, last);
    }
    // With capacity 5 and "template9.bmp" the oldest, that file is deleted and slot 4 is reused.
    if (chosen > last) {
        // Left from a larger "Temp number".
        QFile::remove(dir.filePath(chosenName));
        return std::max(1, last);
    }
    return chosen;
}

// -1 means the frame was refused before anything changed. A capacity of 1 is refused because slot
// 0 is never given to an added template.
int TemplateLibrary::AddTemplate(const cv::Mat& frame) {
    if (frame.rows != m_height || frame.cols != m_width ||
        frame.type() != (m_colour ? CV_8UC4 : CV_8UC1) || capacity() <= 1) {
        return -1;
    }
    const int n = ChooseSlot();
    frame.copyTo(Buffer(n));
    ++m_revision;
    if (!WriteBmpAtomically(filePath(n), Buffer(n))) {
        qWarning() << "template: could not write" << filePath(n);
    }
    return n;
}

// Slot 0 can't be deleted. The buffer stays allocated for the next template.
bool TemplateLibrary::DeleteTemplate(int slot) {
    if (slot <= 0 || !present(slot)) {
        return false;
    }
    m_present[static_cast<size_t>(slot)] = false;
    --m_count;
    ++m_revision;
    QFile::remove(filePath(slot));
    // Must follow the clearing of m_present, so the deleted slot can't be picked. With 0, 2 and 5
    // present, deleting 2 shows 5 and deleting 5 wraps to 0.
    m_shown = NextPresent(slot);
    return true;
}

void TemplateLibrary::DeleteAll() {
    ++m_revision;
    for (int n = 1; n < capacity(); ++n) {
        m_present[static_cast<size_t>(n)] = false;
    }
    // Slot 0 keeps its pixels and stays in use, hence a count of 1.
    m_present[0] = true;
    m_count = 1;
    m_shown = 0;
    QDir dir(folderPath());
    // The pattern ignores the slot number, so files beyond the current capacity go too.
    for (const QString& name : dir.entryList({QStringLiteral("template*")}, QDir::Files)) {
        QFile::remove(dir.filePath(name));
    }
}

void TemplateLibrary::setShownTemplate(int slot) {
    if (present(slot)) {
        m_shown = slot;
    }
}

// The last step returns to slot itself, so a lone present slot is its own successor.
int TemplateLibrary::NextPresent(int slot) const {
    for (int step = 1; step <= capacity(); ++step) {
        const int n = (slot + step) % capacity();
        if (present(n)) {
            return n;
        }
    }
    return 0;
}

int TemplateLibrary::PreviousPresent(int slot) const {
    for (int step = 1; step <= capacity(); ++step) {
        // In C++ the remainder of a negative number is negative: from slot 0 with capacity 4, -1 %
        // 4 is -1, and adding 4 gives slot 3.
        const int n = ((slot - step) % capacity() + capacity()) % capacity();
        if (present(n)) {
            return n;
        }
    }
    return 0;
}

// Ascending order; the scan ends early once m_count slots are found.
std::vector<int> TemplateLibrary::PresentSlots() const {
    std::vector<int> result;
    for (int n = 0; n < capacity() && static_cast<int>(result.size()) < m_count; ++n) {
        if (m_present[static_cast<size_t>(n)]) {
            result.push_back(n);
        }
    }
    return result;
}

// Counts every allocated buffer, including those of deleted slots. One 640 x 480 colour template
// adds 1228800 bytes.
size_t TemplateLibrary::bytesHeld() const {
    size_t bytes = 0;
    for (const cv::Mat& m : m_slots) {
        bytes += m.total() * m.elemSize();
    }
    return bytes;
}
