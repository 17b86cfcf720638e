#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>

class QSerialPort;
class QThread;

// The byte line to the IO board as the IO thread uses it: polled, never waiting for data.
// Tests hand the IO path a scripted link of their own.
class BoardLink {
  public:
    virtual ~BoardLink() = default;
    virtual bool IsOpen() const = 0;
    // Everything received since the last call; empty when nothing came.
    virtual QByteArray ReadAvailable() = 0;
    virtual void Write(const QByteArray& bytes) = 0;
    // Waits at most timeout_ms for received bytes; true when some are there to read. False also
    // when the link cannot wait (the caller then sleeps instead).
    virtual bool WaitForData(int timeout_ms) = 0;
    // Hands the link to the thread that polls it from now on (called on the link's current thread).
    virtual void MoveToThread(QThread* thread) { (void)thread; }
    // False when no board is configured at all: then nobody waits for its replies.
    virtual bool Configured() const { return true; }
    // Called by the polling thread while the link is closed; a link that can reopen its device
    // does so here, at a pace of its own.
    virtual void Reopen() {}
    // Closes the device for good (end of the program), on the link's current thread.
    virtual void Close() {}
};

// Device path of the IO board for a 0-based port number: deploy.ini key "io/device", in which
// "%1" stands for the port number (default "/dev/ttyS%1"). Empty when no board is configured.
QString IoDevicePath(int portNumber);

// The board on a serial device: 115200 baud, 8 data bits, no parity, 1 stop bit, no flow
// control. Opened by the constructor; after a read or write error the device is closed and, like
// a device that could not be opened, reopened about every second, so a board plugged in again
// (or a new one on the same path) is used without a restart. Each outage is logged once. The
// device is opened by its resolved path, so the serial lock follows the real device.
class SerialBoardLink : public BoardLink {
  public:
    static constexpr int kReopenIntervalMs = 1000;

    explicit SerialBoardLink(const QString& devicePath);
    ~SerialBoardLink() override;

    bool IsOpen() const override;
    QByteArray ReadAvailable() override;
    void Write(const QByteArray& bytes) override;
    bool WaitForData(int timeout_ms) override;
    void MoveToThread(QThread* thread) override;
    bool Configured() const override { return !m_path.isEmpty(); }
    void Reopen() override;
    void Close() override;

    // The device of the last open attempt, symbolic links resolved (empty when none resolved).
    QString openedDevice() const;

  private:
    bool Open(QString* reason);
    // Closes the port after an error (not a timeout) and starts an outage.
    void ReportError();
    void StartOutage(const QString& reason);

    QString m_path;
    QString m_device;  // m_path resolved at the last open attempt
    std::unique_ptr<QSerialPort> m_port;
    QElapsedTimer m_sinceOpenAttempt;
    bool m_outage = false;        // logged; ends when data comes through again
    bool m_reopenLogged = false;  // within the current outage
    bool m_closed = false;        // Close() was called: no more reopening
};
