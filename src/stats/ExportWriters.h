#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

// A table cell of an export: text, a number, or a time ("yyyy-MM-dd hh:mm:ss[.zzz]", written as
// a date-time value in XLSX and as the text in CSV).
struct ExportCell {
    enum class Kind { Empty, Text, Number, Time };
    Kind kind = Kind::Empty;
    QByteArray text;  // UTF-8
    double number = 0.0;

    static ExportCell Text(QByteArray utf8) { return {Kind::Text, std::move(utf8), 0.0}; }
    static ExportCell Number(double v) { return {Kind::Number, QByteArray(), v}; }
    static ExportCell Time(QByteArray text) { return {Kind::Time, std::move(text), 0.0}; }
};

// Writes sheets of rows to a file. Sheets are numbered in the order they are added; the first
// row of each is its header. A write error is kept and reported by finish().
class TableWriter {
  public:
    virtual ~TableWriter() = default;
    virtual bool open(const QString& path) = 0;
    virtual int addSheet(const QString& name, const QStringList& headers) = 0;
    virtual bool writeRow(int sheet, const QVector<ExportCell>& cells) = 0;
    // Closes the file; false when anything could not be written.
    virtual bool finish() = 0;
    virtual QString error() const = 0;
};

// RFC 4180 text, UTF-8 with a byte-order mark (spreadsheet programs then read the headers in
// any language). Only the first sheet is written; CSV has no second table.
class CsvWriter : public TableWriter {
  public:
    bool open(const QString& path) override;
    int addSheet(const QString& name, const QStringList& headers) override;
    bool writeRow(int sheet, const QVector<ExportCell>& cells) override;
    bool finish() override;
    QString error() const override { return m_error; }

    // A field quoted when it holds a separator, a quote or a line break.
    static QByteArray Field(const QByteArray& text);

  private:
    bool put(const QByteArray& line);
    QFile m_file;
    QByteArray m_buffer;
    int m_sheets = 0;
    QString m_error;
};

// XLSX through libxlsxwriter in constant-memory mode (rows go to disk as written, so a month of
// results needs no more memory than a day). A sheet that reaches the format's row limit
// continues on a sheet named "<name> (2)" with the same header.
class XlsxWriter : public TableWriter {
  public:
    XlsxWriter();
    ~XlsxWriter() override;
    bool open(const QString& path) override;
    int addSheet(const QString& name, const QStringList& headers) override;
    bool writeRow(int sheet, const QVector<ExportCell>& cells) override;
    bool finish() override;
    QString error() const override { return m_error; }

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QString m_path;
    QString m_error;
};

// Flushes a finished file to the disk (a removable disk may be pulled right after).
bool SyncFile(const QString& path);
