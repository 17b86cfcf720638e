#include "camera/sdk/StandInBus.h"

#include <QMutexLocker>

namespace {
QMutex g_busesLock;
std::map<QString, std::unique_ptr<StandInBus>>& Buses() {
    static std::map<QString, std::unique_ptr<StandInBus>> buses;
    return buses;
}
}  // namespace

StandInBus& StandInBus::forFamily(const QString& typeId) {
    QMutexLocker locker(&g_busesLock);
    auto& bus = Buses()[typeId];
    if (!bus) {
        bus = std::make_unique<StandInBus>();
    }
    return *bus;
}

void StandInBus::resetAll() {
    QMutexLocker locker(&g_busesLock);
    for (auto& entry : Buses()) {
        entry.second->clear();
    }
}

void StandInBus::clear() {
    QMutexLocker locker(&m_lock);
    while (true) {
        bool busy = false;
        for (const auto& entry : m_devices) {
            busy = busy || entry.second.inFlight > 0;
        }
        if (!busy) {
            break;
        }
        m_idle.wait(&m_lock);
    }
    m_devices.clear();
    m_order.clear();
}

void StandInBus::addDevice(const Device& device) {
    QMutexLocker locker(&m_lock);
    if (m_devices.find(device.serial) == m_devices.end()) {
        m_order.append(device.serial);
    }
    m_devices[device.serial].device = device;
}

void StandInBus::pullCable(const QByteArray& serial) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        found->second.device.present = false;
    }
}

void StandInBus::plugIn(const QByteArray& serial) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        found->second.device.present = true;
    }
}

void StandInBus::setOpenFails(const QByteArray& serial, bool fails) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        found->second.device.openFails = fails;
    }
}

QList<StandInBus::Device> StandInBus::presentDevices() const {
    QMutexLocker locker(&m_lock);
    QList<Device> devices;
    for (const QByteArray& serial : m_order) {
        const Device& device = m_devices.at(serial).device;
        if (device.present) {
            devices.append(device);
        }
    }
    return devices;
}

bool StandInBus::find(const QByteArray& serial, Device* device) const {
    QMutexLocker locker(&m_lock);
    const auto found = m_devices.find(serial);
    if (found == m_devices.end()) {
        return false;
    }
    if (device) {
        *device = found->second.device;
    }
    return true;
}

bool StandInBus::isPresent(const QByteArray& serial) const {
    Device device;
    return find(serial, &device) && device.present;
}

void StandInBus::setCallback(const QByteArray& serial, FrameCallback callback) {
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found == m_devices.end()) {
        return;
    }
    Entry& entry = found->second;
    if (callback) {
        entry.callback = std::make_shared<FrameCallback>(std::move(callback));
        return;
    }
    entry.callback.reset();
    while (entry.inFlight > 0) {
        m_idle.wait(&m_lock);
    }
}

bool StandInBus::deliverFrame(const QByteArray& serial, const uchar* data, int width, int height,
                              int bytesPerPixel) {
    std::shared_ptr<FrameCallback> callback;
    {
        QMutexLocker locker(&m_lock);
        auto found = m_devices.find(serial);
        if (found == m_devices.end() || !found->second.device.present || !found->second.callback) {
            return false;
        }
        callback = found->second.callback;
        ++found->second.inFlight;
    }
    (*callback)(data, width, height, bytesPerPixel);
    QMutexLocker locker(&m_lock);
    auto found = m_devices.find(serial);
    if (found != m_devices.end()) {
        --found->second.inFlight;
    }
    m_idle.wakeAll();
    return true;
}
