#pragma once

#include <QVector>

// Pages of the version dialog's columns: seven buttons per page, each column turned on its own.
class VersionPaging {
  public:
    static constexpr int kPerPage = 7;

    // One entry per column: how many versions it holds.
    explicit VersionPaging(const QVector<int>& columnSizes = {});

    int columns() const { return m_sizes.size(); }
    int pageCount(int column) const;
    int currentPage(int column) const;
    // Ids (indexes into the column's names) shown on the current page.
    QVector<int> visibleIds(int column) const;
    // Row of an id on its page (0..6), -1 when not on the current page.
    int rowOf(int column, int id) const;

    // Stay on the first/last page instead of wrapping; unknown columns are ignored.
    void previousPage(int column);
    void nextPage(int column);

  private:
    bool valid(int column) const { return column >= 0 && column < m_sizes.size(); }

    QVector<int> m_sizes;
    QVector<int> m_current;
};
