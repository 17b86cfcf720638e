#include "io/BoardLink.h"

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

SerialBoardLink::SerialBoardLink(const QString& devicePath) : m_port(new QSerialPort) {
    if (devicePath.isEmpty()) {
        qInfo() << "IO board: no device configured (deploy.ini io/device), the IO path idles";
        return;
    }
    m_port->setPortName(devicePath);
    if (!m_port->open(QIODevice::ReadWrite)) {
        qWarning() << "IO board: cannot open" << devicePath << "-" << m_port->errorString()
                   << "; inputs stay 0 and outputs are not driven until the next start";
        return;
    }
    const bool configured =
        m_port->setBaudRate(QSerialPort::Baud115200) && m_port->setDataBits(QSerialPort::Data8) &&
        m_port->setParity(QSerialPort::NoParity) && m_port->setStopBits(QSerialPort::OneStop) &&
        m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        qWarning() << "IO board:" << devicePath << "rejected 115200 8N1:" << m_port->errorString();
    }
    qInfo() << "IO board: opened" << devicePath;
}

SerialBoardLink::~SerialBoardLink() = default;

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
        m_errorReported = false;
    }
    ReportError();
    return bytes;
}

void SerialBoardLink::ReportError() {
    // Waiting without data is a timeout, not a fault. Anything else (device unplugged, I/O
    // error) is logged once, and again only after data came through in between.
    const QSerialPort::SerialPortError error = m_port->error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) {
        return;
    }
    if (!m_errorReported) {
        qWarning() << "IO board:" << m_port->portName() << error << m_port->errorString()
                   << "(reported once until data comes through again)";
        m_errorReported = true;
    }
    m_port->clearError();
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
    return m_port->bytesAvailable() > 0 || m_port->waitForReadyRead(timeout_ms);
}

void SerialBoardLink::MoveToThread(QThread* thread) {
    m_port->moveToThread(thread);
}
