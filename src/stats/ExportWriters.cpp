/*
 * Writes export tables through one interface, either as buffered CSV text or as an XLSX workbook
 * built by libxlsxwriter. A caller opens a writer, adds sheets, writes rows by the returned sheet
 * number and calls finish(), whose result decides whether the export succeeded. Both writers keep
 * their first failure, so an early error still shows at the end. SyncFile() comes after finish(),
 * once no data is waiting in the writer's own buffers.
 */
#include "stats/ExportWriters.h"

#include <fcntl.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QFileInfo>
#include <vector>

namespace {

// Amount of pending text, 65536 bytes, at which put() writes to the file.
constexpr int kCsvBufferBytes = 1 << 16;

// "yyyy-MM-dd hh:mm:ss[.zzz]" read by position into libxlsxwriter's date-time.
bool ParseCellTime(const QByteArray& t, lxw_datetime* out) {
    // Only the length and the separators are tested, so the remaining positions must hold digits.
    // On false, out is untouched and the caller falls back to text.
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' ||
        t[16] != ':') {
        return false;
    }
    auto num = [&](int from, int count) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    out->year = num(0, 4);
    out->month = num(5, 2);
    out->day = num(8, 2);
    out->hour = num(11, 2);
    out->min = num(14, 2);
    // Milliseconds count only when all three digits are there: "09.250" gives 9.25 seconds, while
    // "09.25" gives 9.
    out->sec = num(17, 2) + (t.size() >= 23 && t[19] == '.' ? num(20, 3) / 1000.0 : 0.0);
    return true;
}

// The end-of-central-directory record of a zip without a comment: "PK\5\6" 22 bytes from the end.
bool EndsLikeAZip(const QString& path) {
    QFile file(path);
    // The size test comes before the seek, as a shorter file would yield a negative offset.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 22 || !file.seek(file.size() - 22)) {
        return false;
    }
    return file.read(4) == QByteArray("PK\x05\x06", 4);
}

}  // namespace

// ---- CSV ----

QByteArray CsvWriter::Field(const QByteArray& text) {
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n') &&
        !text.contains('\r')) {
        return text;
    }
    QByteArray quoted = text;
    // Inner quotes are doubled before the outer pair is added, otherwise the outer ones would be
    // doubled too: a"b becomes "a""b".
    quoted.replace("\"", "\"\"");
    return '"' + quoted + '"';
}

bool CsvWriter::open(const QString& path) {
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = m_file.errorString();
        return false;
    }
    // put() appends before it checks the size, so the buffer needs room beyond the threshold for
    // the line that crosses it.
    m_buffer.reserve(kCsvBufferBytes * 2);
    return put(QByteArray("\xEF\xBB\xBF"));
}

int CsvWriter::addSheet(const QString&, const QStringList& headers) {
    // Later sheets still get a number, and writeRow() accepts their rows and drops them. A caller
    // can thus feed the same sheets to either writer.
    const int sheet = m_sheets++;
    if (sheet == 0) {
        QVector<ExportCell> cells;
        for (const QString& h : headers) {
            cells.append(ExportCell::Text(h.toUtf8()));
        }
        writeRow(0, cells);
    }
    return sheet;
}

bool CsvWriter::writeRow(int sheet, const QVector<ExportCell>& cells) {
    if (sheet != 0) {
        return true;
    }
    QByteArray line;
    for (int i = 0; i < cells.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        const ExportCell& c = cells[i];
        switch (c.kind) {
            case ExportCell::Kind::Empty:
                // An empty cell adds no text but keeps its comma, so later columns stay aligned:
                // "a", empty, 1.5 gives "a,,1.5".
                break;
            case ExportCell::Kind::Number:
                // Fifteen significant digits keep 0.1 as "0.1" instead of exposing its binary
                // rounding.
                line += QByteArray::number(c.number, 'g', 15);
                break;
            case ExportCell::Kind::Text:
            case ExportCell::Kind::Time:
                line += Field(c.text);
                break;
        }
    }
    line += "\r\n";
    return put(line);
}

bool CsvWriter::put(const QByteArray& line) {
    // After a failure nothing more is written, so the file gets no later rows behind a gap and the
    // first message survives.
    if (!m_error.isEmpty()) {
        return false;
    }
    m_buffer += line;
    if (m_buffer.size() >= kCsvBufferBytes) {
        if (m_file.write(m_buffer) != m_buffer.size()) {
            m_error = m_file.errorString();
            return false;
        }
        m_buffer.clear();
    }
    return true;
}

bool CsvWriter::finish() {
    if (m_error.isEmpty() && !m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size()) {
        m_error = m_file.errorString();
    }
    m_buffer.clear();
    // QFile buffers too, so a full disk may show only at this flush. It must precede close(),
    // which returns no result.
    if (m_error.isEmpty() && !m_file.flush()) {
        m_error = m_file.errorString();
    }
    m_file.close();
    return m_error.isEmpty();
}

// ---- XLSX ----

struct XlsxWriter::Impl {
    // One logical sheet, possibly spread over several worksheets: current receives the rows, part
    // is its one-based number and row is the next zero-based row to write.
    struct Sheet {
        QString name;
        QStringList headers;
        lxw_worksheet* current = nullptr;
        int part = 1;
        lxw_row_t row = 0;
    };
    lxw_workbook* book = nullptr;
    lxw_format* headerFormat = nullptr;
    lxw_format* timeFormat = nullptr;
    std::vector<Sheet> sheets;
    lxw_error firstError = LXW_NO_ERROR;

    void note(lxw_error e) {
        // Only the first error is kept, since later ones are often mere consequences of it.
        if (e != LXW_NO_ERROR && firstError == LXW_NO_ERROR) {
            firstError = e;
        }
    }

    // A new worksheet for the sheet (its first, or a continuation) with the header row.
    bool startPart(Sheet& s) {
        const QString name =
            s.part == 1 ? s.name : QStringLiteral("%1 (%2)").arg(s.name).arg(s.part);
        s.current = workbook_add_worksheet(book, name.left(LXW_SHEETNAME_MAX).toUtf8().constData());
        if (s.current == nullptr) {
            note(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return false;
        }
        for (int c = 0; c < s.headers.size(); ++c) {
            note(worksheet_write_string(s.current, 0, static_cast<lxw_col_t>(c),
                                        s.headers[c].toUtf8().constData(), headerFormat));
        }
        worksheet_set_column(s.current, 0, 0, 24, nullptr);
        // The lower bound keeps the column range valid: five headers cover columns 1 to 4, while
        // one header still gives 1 to 1.
        worksheet_set_column(s.current, 1, static_cast<lxw_col_t>(qMax(1, s.headers.size() - 1)),
                             14, nullptr);
        if (!s.headers.isEmpty()) {
            worksheet_freeze_panes(s.current, 1, 0);
        }
        s.row = s.headers.isEmpty() ? 0 : 1;
        return true;
    }
};

XlsxWriter::XlsxWriter() : m_impl(std::make_unique<Impl>()) {}

XlsxWriter::~XlsxWriter() {
    // Reached with an open book only if finish() did not run. Closing also frees the workbook, and
    // its result is dropped here.
    if (m_impl->book != nullptr) {
        workbook_close(m_impl->book);
    }
}

bool XlsxWriter::open(const QString& path) {
    m_path = path;
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one starts, so the rows of a worksheet must be
    // written from top to bottom.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    // The sheets' temporary files go on the same disk as the workbook: the library ignores
    // failed writes to them, so a disk that is full fails the final zip as well, which
    // finish() notices.
    QByteArray tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = tmpdir.data();
    m_impl->book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (m_impl->book == nullptr) {
        m_error = QStringLiteral("cannot create workbook");
        return false;
    }
    m_impl->headerFormat = workbook_add_format(m_impl->book);
    format_set_bold(m_impl->headerFormat);
    m_impl->timeFormat = workbook_add_format(m_impl->book);
    format_set_num_format(m_impl->timeFormat, "yyyy-mm-dd hh:mm:ss.000");
    return true;
}

int XlsxWriter::addSheet(const QString& name, const QStringList& headers) {
    Impl::Sheet sheet;
    sheet.name = name;
    sheet.headers = headers;
    m_impl->sheets.push_back(sheet);
    // Works on the stored element, not the local copy, because startPart() sets the worksheet and
    // row that writeRow() uses later.
    m_impl->startPart(m_impl->sheets.back());
    return static_cast<int>(m_impl->sheets.size()) - 1;
}

bool XlsxWriter::writeRow(int index, const QVector<ExportCell>& cells) {
    if (index < 0 || index >= static_cast<int>(m_impl->sheets.size())) {
        return false;
    }
    Impl::Sheet& s = m_impl->sheets[index];
    // Rows are zero-based, so with a header in row 0 one worksheet takes LXW_ROW_MAX - 1 data rows
    // before the next part starts.
    if (s.row >= LXW_ROW_MAX) {
        ++s.part;
        if (!m_impl->startPart(s)) {
            return false;
        }
    }
    for (int c = 0; c < cells.size(); ++c) {
        const ExportCell& cell = cells[c];
        const auto col = static_cast<lxw_col_t>(c);
        lxw_error e = LXW_NO_ERROR;
        lxw_datetime time{};
        switch (cell.kind) {
            case ExportCell::Kind::Empty:
                break;
            case ExportCell::Kind::Text:
                e = worksheet_write_string(s.current, s.row, col, cell.text.constData(), nullptr);
                break;
            case ExportCell::Kind::Number:
                e = worksheet_write_number(s.current, s.row, col, cell.number, nullptr);
                break;
            case ExportCell::Kind::Time:
                e = ParseCellTime(cell.text, &time)
                        ? worksheet_write_datetime(s.current, s.row, col, &time, m_impl->timeFormat)
                        : worksheet_write_string(s.current, s.row, col, cell.text.constData(),
                                                 nullptr);
                break;
        }
        m_impl->note(e);
    }
    ++s.row;
    // Reports the state of the whole workbook: after one failed cell, on any sheet, every later
    // row returns false as well.
    return m_impl->firstError == LXW_NO_ERROR;
}

bool XlsxWriter::finish() {
    if (m_impl->book == nullptr) {
        return m_error.isEmpty();
    }
    const lxw_error closed = workbook_close(m_impl->book);
    // workbook_close() frees the workbook even when it fails, so the pointer is cleared at once;
    // the destructor or a second finish() would otherwise close it again.
    m_impl->book = nullptr;
    m_impl->note(closed);
    if (m_impl->firstError != LXW_NO_ERROR && m_error.isEmpty()) {
        m_error = QString::fromUtf8(lxw_strerror(m_impl->firstError));
    }
    // The library does not report every failed write: a zip cut short by a full disk lacks
    // the end record that is written last.
    if (m_error.isEmpty() && !EndsLikeAZip(m_path)) {
        m_error = QStringLiteral("the workbook was not written to the end");
    }
    return m_error.isEmpty();
}

bool SyncFile(const QString& path) {
    // A read-only descriptor is enough, because fsync() acts on the file's cached data, including
    // what was written through another descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}
