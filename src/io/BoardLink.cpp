#include "io/BoardLink.h"

#include <QFileInfo>
#include <QMetaEnum>
#include <QSerialPort>
#include <QThread>
#include <QtDebug>

#include "app/DeploySettings.h"

QString IoDevicePath(int portNumber) {
    QString pattern =
        DeploySettings::Value(QStringLiteral("io/device"), QStringLiteral("/dev/ttyS%1"))
            .toString();
    if (pattern.contains(QLatin1String("%1"))) {
        pattern = pattern.arg(portNumber);
    }
    return pattern;
}

SerialBoardLink::SerialBoardLink(const QString& devicePath)
    : m_path(devicePath), m_port(new QSerialPort) {
    if (devicePath.isEmpty()) {
        qInfo() << "IO board: no device configured (deploy.ini io/device), the IO path idles";
        return;
    }
    QString reason;
    if (Open(&reason)) {
        qInfo() << "IO board: opened" << devicePath << "as" << m_device;
    } else {
        StartOutage(QStringLiteral("cannot open: ") + reason);
    }
}

SerialBoardLink::~SerialBoardLink() = default;

bool SerialBoardLink::Open(QString* reason) {
    m_sinceOpenAttempt.start();
    // QSerialPort names its lock file after the port name: the resolved device, so two working
    // directories with their own ./ioboard0 link do not share one lock, and two names of one
    // device do. Resolved at every attempt: a link may point to a new device by now.
    const QString device = QFileInfo(m_path).canonicalFilePath();
    if (device.isEmpty()) {
        *reason = QStringLiteral("no such device");
        return false;
    }
    m_device = device;
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        *reason = m_port->errorString();
        m_port->clearError();
        return false;
    }
    const bool configured =
        m_port->setBaudRate(QSerialPort::Baud115200) && m_port->setDataBits(QSerialPort::Data8) &&
        m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop) &&
        m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        qWarning() << "IO board:" << device << "rejected 115200 8N1:" << m_port->errorString();
        m_port->clearError();
    }
    return true;
}

QString SerialBoardLink::openedDevice() const {
    return m_device;
}

void SerialBoardLink::StartOutage(const QString& reason) {
    if (m_outage) {
        return;
    }
    m_outage = true;
    m_reopenLogged = false;
    qWarning().noquote() << QStringLiteral(
                                "IO board: %1 - %2; inputs are stale, reopening about every "
                                "second (reported once until data comes through again)")
                                .arg(m_path, reason);
}

void SerialBoardLink::Reopen() {
    if (m_closed || m_path.isEmpty() || m_port->isOpen() ||
        (m_sinceOpenAttempt.isValid() && m_sinceOpenAttempt.elapsed() < kReopenIntervalMs)) {
        return;
    }
    QString reason;
    if (Open(&reason) && !m_reopenLogged) {
        m_reopenLogged = true;
        qInfo() << "IO board: reopened" << m_path << "as" << m_device;
    }
}

void SerialBoardLink::Close() {
    m_closed = true;
    if (m_port->isOpen()) {
        m_port->close();
        qInfo() << "IO board: closed" << m_device;
    }
}

bool SerialBoardLink::IsOpen() const {
    return m_port->isOpen();
}

QByteArray SerialBoardLink::ReadAvailable() {
    if (!m_port->isOpen()) {
        return QByteArray();
    }
    // No event loop runs in the polling thread: pull what the device holds, without waiting.
    m_port->waitForReadyRead(0);
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty()) {
        m_outage = false;
    }
    ReportError();
    return bytes;
}

void SerialBoardLink::ReportError() {
    // Waiting without data is a timeout, not a fault. Anything else (device unplugged, I/O
    // error) closes the port; Reopen tries again a second later.
    const QSerialPort::SerialPortError error = m_port->error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) {
        return;
    }
    const QString reason = QStringLiteral("%1 (%2)").arg(
        QLatin1String(QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(error)),
        m_port->errorString());
    m_port->clearError();
    m_port->close();
    m_sinceOpenAttempt.start();
    StartOutage(reason);
}

void SerialBoardLink::Write(const QByteArray& bytes) {
    if (!m_port->isOpen()) {
        return;
    }
    // The result is not checked: a lost frame is corrected by the next status exchange.
    m_port->write(bytes);
    m_port->waitForBytesWritten(10);
    ReportError();
}

bool SerialBoardLink::WaitForData(int timeout_ms) {
    if (!m_port->isOpen()) {
        return false;
    }
    if (m_port->bytesAvailable() > 0 || m_port->waitForReadyRead(timeout_ms)) {
        return true;
    }
    ReportError();
    return false;
}

void SerialBoardLink::MoveToThread(QThread* thread) {
    m_port->moveToThread(thread);
}
