#pragma once

#include <QStringList>
#include <array>

#include "params/SystemParams.h"

// The multi-detection IO settings as the IO page edits them, without widgets: the number of
// detections, each detection's trigger input slot and cut mode, and the owner of each output
// column. Rows are detections, columns are output columns (column N-1 is the first output).
// Every edit keeps the page's rules: a row's trigger is never below the row above's, each column
// has at most one owner, and the columns of a later detection lie right of an earlier one's.
class MultiDetectionIo {
  public:
    // The page stores up to eight of everything: a larger count would be replaced at the next
    // start.
    static constexpr int kMinDetections = 2;
    static constexpr int kMaxDetections = 8;
    static constexpr int kRows = 10;
    enum CutMode { kCutAll = 0, kCutSelf = 1, kNotCut = 2 };

    // Takes the settings of a record (opening the page).
    void load(const SystemParams& record);
    // Stores into the edit copy; false (and nothing stored) when the last column has no owner:
    // the caller shows message 512.
    bool store(SystemParams& edit) const;

    int detections() const { return m_count; }
    void setDetections(int count);

    // Input slots a row can choose from (its list starts at the trigger of the row above).
    int triggerListStart(int row) const;
    QList<int> triggerList(int row) const;
    int trigger(int row) const { return m_trigger[size_t(row)]; }
    // The item of the row's list was chosen; the rows below follow.
    void chooseTriggerItem(int row, int item);
    int cutMode(int row) const { return m_cut[size_t(row)]; }
    void setCutMode(int row, int mode);

    // Output slot of a column: column k < N-1 is slot k+1, column N-1 is slot 0.
    int outputSlot(int column) const;
    int owner(int column) const { return m_owner[size_t(column)]; }
    bool ticked(int row, int column) const { return owner(column) == row && row >= 0; }
    bool checkable(int row, int column) const;
    // A tick or untick of a row's column box; refused (false) when the box is not checkable.
    bool click(int row, int column, bool ticked);
    void reset();

  private:
    void settleTriggers(int fromRow);
    int m_count = kMinDetections;
    std::array<int, kRows> m_trigger{};
    std::array<int, kRows> m_cut{};
    std::array<int, kRows> m_owner{};
};
