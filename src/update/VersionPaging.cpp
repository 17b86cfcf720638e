/*
 * Turns a column's version count and current page into the ids to show and the rows they take. The
 * previous and next calls keep the page inside the range the other methods count on.
 */
#include "update/VersionPaging.h"

VersionPaging::VersionPaging(const QVector<int>& columnSizes)
    : m_sizes(columnSizes), m_current(columnSizes.size(), 0) {}

int VersionPaging::pageCount(int column) const {
    // Rounds up: 8 versions give (8 + 6) / 7 = 2 pages, 7 give 1 and none give 0.
    return valid(column) ? (m_sizes[column] + kPerPage - 1) / kPerPage : 0;
}

int VersionPaging::currentPage(int column) const {
    return valid(column) ? m_current[column] : 0;
}

QVector<int> VersionPaging::visibleIds(int column) const {
    QVector<int> ids;
    if (!valid(column)) {
        return ids;
    }
    const int first = m_current[column] * kPerPage;
    for (int id = first; id < first + kPerPage && id < m_sizes[column]; ++id) {
        ids += id;
    }
    return ids;
}

int VersionPaging::rowOf(int column, int id) const {
    const int row = id - currentPage(column) * kPerPage;
    return valid(column) && id < m_sizes[column] && row >= 0 && row < kPerPage ? row : -1;
}

void VersionPaging::previousPage(int column) {
    if (valid(column) && m_current[column] > 0) {
        --m_current[column];
    }
}

void VersionPaging::nextPage(int column) {
    if (valid(column) && m_current[column] + 1 < pageCount(column)) {
        ++m_current[column];
    }
}
