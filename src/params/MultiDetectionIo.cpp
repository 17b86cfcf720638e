/*
 * Holds an editable copy of the detection settings between load() and store(). Triggers are
 * corrected as they change: settleTriggers() raises the rows below to match. Output columns are
 * refused instead: click() asks checkable() before it sets an owner. The arrays have more rows
 * than the eight of the record, but the count stays within two to eight, so the extra rows are not
 * stored.
 */
#include "params/MultiDetectionIo.h"

#include <algorithm>

void MultiDetectionIo::load(const SystemParams& record) {
    m_count = std::clamp(record.multi_detection_count, kMinDetections, kMaxDetections);
    for (int r = 0; r < kRows; ++r) {
        m_trigger[size_t(r)] = r < 8 ? record.trigger_input_slot[r] : 0;
        m_cut[size_t(r)] = r < 8 ? std::clamp(record.cut_mode[r], 0, 2) : kCutAll;
        m_owner[size_t(r)] = r < 8 ? record.output_column_owner[r] : -1;
        if (m_owner[size_t(r)] < -1 || m_owner[size_t(r)] >= m_count) {
            m_owner[size_t(r)] = -1;
        }
    }
    settleTriggers(0);
}

bool MultiDetectionIo::store(SystemParams& edit) const {
    // Tested before the first write, so a refusal leaves the edit copy untouched.
    if (owner(m_count - 1) < 0) {
        return false;
    }
    edit.multi_detection_count = m_count;
    for (int r = 0; r < 8; ++r) {
        edit.trigger_input_slot[r] = m_trigger[size_t(r)];
        edit.cut_mode[r] = m_cut[size_t(r)];
        edit.output_column_owner[r] = m_owner[size_t(r)];
    }
    return true;
}

void MultiDetectionIo::setDetections(int count) {
    m_count = std::clamp(count, kMinDetections, kMaxDetections);
    for (int c = 0; c < kRows; ++c) {
        // Going from 4 detections to 3 frees column 3 and any column that row 3 owned; the other
        // ticks stay.
        if (m_owner[size_t(c)] >= m_count || c >= m_count) {
            m_owner[size_t(c)] = -1;
        }
    }
    settleTriggers(0);
}

int MultiDetectionIo::triggerListStart(int row) const {
    return row <= 0 ? 0 : m_trigger[size_t(row - 1)];
}

QList<int> MultiDetectionIo::triggerList(int row) const {
    QList<int> slots;
    const int start = std::min(triggerListStart(row), m_count - 1);
    for (int slot = start; slot < m_count; ++slot) {
        slots << slot;
    }
    return slots;
}

void MultiDetectionIo::settleTriggers(int fromRow) {
    // The order is top-down because the lower bound of a row is the row above after its own
    // correction. With 3 detections, triggers 2, 0, 1 become 2, 2, 2.
    for (int r = std::max(fromRow, 0); r < kRows; ++r) {
        const int start = std::min(triggerListStart(r), m_count - 1);
        int& t = m_trigger[size_t(r)];
        t = std::clamp(t, start, m_count - 1);
    }
}

void MultiDetectionIo::chooseTriggerItem(int row, int item) {
    if (row < 0 || row >= m_count) {
        return;
    }
    const QList<int> list = triggerList(row);
    // The item counts from the start of the row's list: with 4 detections and slot 2 in the row
    // above, the list is 2, 3 and item 1 is slot 3.
    m_trigger[size_t(row)] = list.value(std::clamp(item, 0, int(list.size()) - 1));
    settleTriggers(row + 1);
}

void MultiDetectionIo::setCutMode(int row, int mode) {
    if (row >= 0 && row < kRows) {
        m_cut[size_t(row)] = std::clamp(mode, int(kCutAll), int(kNotCut));
    }
}

int MultiDetectionIo::outputSlot(int column) const {
    return column == m_count - 1 ? 0 : column + 1;
}

bool MultiDetectionIo::checkable(int row, int column) const {
    if (row < 0 || row >= m_count || column < 0 || column >= m_count) {
        return false;
    }
    // With 3 detections and column 1 owned by row 1, row 0 can tick only column 0 and row 2 only
    // column 2.
    for (int c = 0; c < m_count; ++c) {
        const int o = owner(c);
        if (o < 0 || o == row) {
            continue;
        }
        // An earlier detection's column bars this column and those left of it for later rows;
        // a later detection's column bars it and those right of it for earlier rows.
        if ((o < row && column <= c) || (o > row && column >= c)) {
            return false;
        }
    }
    return owner(column) < 0 || owner(column) == row;
}

bool MultiDetectionIo::click(int row, int column, bool tick) {
    if (tick) {
        if (!checkable(row, column)) {
            return false;
        }
        m_owner[size_t(column)] = row;
        return true;
    }
    // Unticking a box whose column belongs to another row changes nothing and still returns true.
    if (owner(column) == row) {
        m_owner[size_t(column)] = -1;
    }
    return true;
}

void MultiDetectionIo::reset() {
    m_owner.fill(-1);
}
