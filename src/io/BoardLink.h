#pragma once

#include <QByteArray>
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
};

// Device path of the IO board for a 0-based port number: deploy.ini key "io/device", in which
// "%1" stands for the port number (default "/dev/ttyS%1"). Empty when no board is configured.
QString IoDevicePath(int portNumber);

// The board on a serial device: 115200 baud, 8 data bits, no parity, 1 stop bit, no flow
// control. Opened once by the constructor and never reopened; a device that cannot be opened
// stays closed and is logged once.
class SerialBoardLink : public BoardLink {
  public:
    explicit SerialBoardLink(const QString& devicePath);
    ~SerialBoardLink() override;

    bool IsOpen() const override;
    QByteArray ReadAvailable() override;
    void Write(const QByteArray& bytes) override;
    bool WaitForData(int timeout_ms) override;
    void MoveToThread(QThread* thread) override;

  private:
    void ReportError();

    std::unique_ptr<QSerialPort> m_port;
    bool m_errorReported = false;
};
