/*
 * Keeps one factory per camera family and turns it, on first need, into a single prototype that
 * lists devices and creates cameras. RegisterCameraFamilies fills in the factories, enumerateAll
 * builds the prototypes and gathers their records, and OrderBySerialSlots can then sort those
 * records by bound serial. Registration has to come before discovery, since a typeId without a
 * factory yields no prototype and is passed over.
 */
#include "camera/CameraRegistry.h"

#include <QtDebug>

#include "camera/dvp/DvpCamera.h"
#include "camera/fotric/FotricCamera.h"
#include "camera/genicam/GenICamCamera.h"
#include "camera/hikrobot/HikrobotCamera.h"
#include "camera/hikthermal/HikThermalCamera.h"
#include "camera/mindvision/MindVisionCamera.h"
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
    // A typeId registered a second time keeps its first place in the registration order; only its
    // factory changes.
    if (!m_factories.contains(typeId)) {
        m_registrationOrder.append(typeId);
    }
    m_factories.insert(typeId, std::move(factory));
}

// The registry keeps ownership and hands out a plain pointer. A factory that returns null enters
// nothing, so the next call runs it again.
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
    // The fixed order first, then any further family in the order it was registered; the
    // simulated camera is never discovered.
    QStringList order = DiscoveryOrder();
    for (const QString& typeId : m_registrationOrder) {
        if (!order.contains(typeId) && typeId != QLatin1String(kSimulatedCameraId)) {
            order.append(typeId);
        }
    }
    for (const QString& typeId : order) {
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
    // Each pass puts its matches in front, so the lowest slot is handled last and ends up first.
    // Devices A, B, C with slot texts C, A: n = 1 leaves A, B, C, then n = 0 gives C, A, B. An
    // empty slot list starts n at -1 and changes nothing.
    for (int n = qMin(7, slotTexts.size() - 1); n >= 0; --n) {
        const QByteArray text = slotTexts[n].toLatin1();
        QList<CameraDeviceInfo> bound;
        for (int k = 0; k < devices.size();) {
            if (devices[k].serialEquals(text)) {
                // takeAt closes the gap, so k already stands on the next device and must not
                // advance here.
                bound.append(devices.takeAt(k));
            } else {
                ++k;
            }
        }
        devices = bound + devices;
    }
}

namespace {

// Gives a factory that constructs the driver only when called, so registering a family creates no
// camera object.
template <typename Camera>
CameraRegistry::Factory Make() {
    return [] { return std::make_unique<Camera>(); };
}

}  // namespace

void RegisterCameraFamilies(CameraRegistry& registry) {
    // One row per family: its identifier and its driver.
    const std::pair<const char*, CameraRegistry::Factory> families[] = {
        {kHikIRCameraId, Make<HikThermalCamera>()},    {kFotricCameraId, Make<FotricCamera>()},
        {kMindCameraId, Make<MindVisionCamera>()},     {kHikCameraId, Make<HikrobotCamera>()},
        {kDo3thinkCameraId, Make<DvpCamera>()},        {kGenICamCameraId, Make<GenICamCamera>()},
        {kSimulatedCameraId, Make<SimulatedCamera>()},
    };
    for (const auto& family : families) {
        registry.registerFamily(QString::fromLatin1(family.first), family.second);
    }
}
