#include "camera/CameraRegistry.h"

#include <QtDebug>

#include "camera/genicam/GenICamCamera.h"
#include "camera/simulate/SimulatedCamera.h"

const QStringList& CameraRegistry::DiscoveryOrder() {
    static const QStringList order = {
        QString::fromLatin1(kHikIRCameraId),    QString::fromLatin1(kFotricCameraId),
        QString::fromLatin1(kHikCameraId),      QString::fromLatin1(kMindCameraId),
        QString::fromLatin1(kDo3thinkCameraId), QString::fromLatin1(kGenICamCameraId)};
    return order;
}

void CameraRegistry::registerFamily(const QString& typeId, Factory factory) {
    RegisterCameraMetaTypes();
    m_factories.insert(typeId, std::move(factory));
}

CameraInterface* CameraRegistry::ensurePrototype(const QString& typeId) {
    auto found = m_prototypes.find(typeId);
    if (found != m_prototypes.end()) {
        return found->second.get();
    }
    const auto factory = m_factories.constFind(typeId);
    if (factory == m_factories.constEnd() || !*factory) {
        return nullptr;
    }
    std::unique_ptr<CameraInterface> prototype = (*factory)();
    CameraInterface* raw = prototype.get();
    if (raw) {
        m_prototypes[typeId] = std::move(prototype);
    }
    return raw;
}

CameraInterface* CameraRegistry::prototype(const QString& typeId) const {
    const auto found = m_prototypes.find(typeId);
    return found == m_prototypes.end() ? nullptr : found->second.get();
}

QStringList CameraRegistry::prototypeIds() const {
    QStringList ids;
    for (const auto& entry : m_prototypes) {
        ids << entry.first;
    }
    return ids;
}

QList<CameraDeviceInfo> CameraRegistry::enumerateAll() {
    QList<CameraDeviceInfo> devices;
    for (const QString& typeId : DiscoveryOrder()) {
        CameraInterface* family = ensurePrototype(typeId);
        if (!family) {
            continue;
        }
        const QList<CameraDeviceInfo> found = family->enumerate();
        qInfo().noquote() << "camera family" << typeId << "found" << found.size() << "devices";
        devices += found;
    }
    return devices;
}

void OrderBySerialSlots(QList<CameraDeviceInfo>& devices, const QStringList& slotTexts) {
    for (int n = qMin(7, slotTexts.size() - 1); n >= 0; --n) {
        const QByteArray text = slotTexts[n].toLatin1();
        QList<CameraDeviceInfo> bound;
        for (int k = 0; k < devices.size();) {
            if (devices[k].serialEquals(text)) {
                bound.append(devices.takeAt(k));
            } else {
                ++k;
            }
        }
        devices = bound + devices;
    }
}

void RegisterCameraFamilies(CameraRegistry& registry) {
    // Vendor families register here, one line each, as their drivers arrive.
    registry.registerFamily(QString::fromLatin1(kGenICamCameraId),
                            [] { return std::make_unique<GenICamCamera>(); });
    registry.registerFamily(QString::fromLatin1(kSimulatedCameraId),
                            [] { return std::make_unique<SimulatedCamera>(); });
}
