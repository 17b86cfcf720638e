#pragma once

#include <QList>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>

#include "camera/CameraInterface.h"

// The camera families and their prototypes. A family is one registration: its typeId and a
// factory for its prototype. Prototypes only enumerate and create cameras; they are never opened
// and live as long as the registry.
class CameraRegistry {
  public:
    using Factory = std::function<std::unique_ptr<CameraInterface>()>;

    // The fixed order in which families are visited: Hikvision thermal, Fotric, Hikrobot,
    // MindVision, DVP, then GenICam cameras of any make.
    static const QStringList& DiscoveryOrder();

    // Makes a family available to discovery. Families outside the fixed order are discovered
    // after it, in registration order; the simulated camera is only created on demand.
    // Registering a typeId again replaces it.
    void registerFamily(const QString& typeId, Factory factory);
    bool hasFamily(const QString& typeId) const { return m_factories.contains(typeId); }

    // Creates every registered family's prototype in discovery order, enters it under its
    // typeId (with or without devices) and returns all records found, in that order.
    QList<CameraDeviceInfo> enumerateAll();
    // Creates (once) and enters the prototype of one registered family.
    CameraInterface* ensurePrototype(const QString& typeId);
    // The prototype entered under typeId, or null.
    CameraInterface* prototype(const QString& typeId) const;
    QStringList prototypeIds() const;

  private:
    QMap<QString, Factory> m_factories;
    QStringList m_registrationOrder;
    std::map<QString, std::unique_ptr<CameraInterface>> m_prototypes;
};

// Registers every family this build has a driver for. Each family adds one line here.
void RegisterCameraFamilies(CameraRegistry& registry);

// Puts every record whose serial equals SN slot n at the front, for n = 7 down to 0: the device
// bound to position 1 first, then position 2 ..., then unbound devices in discovery order.
void OrderBySerialSlots(QList<CameraDeviceInfo>& devices, const QStringList& slotTexts);
