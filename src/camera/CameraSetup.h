#pragma once

#include <QList>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

#include "camera/CameraInterface.h"
#include "camera/CameraRecords.h"
#include "camera/CameraRegistry.h"
#include "params/ParamStore.h"

// Camera discovery and creation at start-up, the start-up questions about the serial-number
// binding, and storing the binding. Runs on the GUI thread while the main window is built.
class CameraSetup {
  public:
    CameraSetup();  // registers the families of this build
    explicit CameraSetup(std::unique_ptr<CameraRegistry> registry);

    CameraRegistry& registry() { return *m_registry; }

    // Fills the registry and the device list: every family in discovery order, then ordered by
    // the SN slots (index 0 = position 1; "0" = unbound).
    void discoverCameras(const QStringList& serialSlots);
    void discoverCameras(const SerialNumbers& serialSlots);
    const QList<CameraDeviceInfo>& deviceList() const { return m_devices; }

    // A new camera for the record, colour output set, opened; null when the family is unknown
    // or open failed.
    std::unique_ptr<CameraInterface> createCamera(const CameraDeviceInfo& info, bool colour);

    // Cameras by position, at most eight. Each bound serial keeps its position: a bound camera
    // that is not found or fails to open leaves its position empty (null), so no other camera
    // is judged with its regions and templates. Unbound devices follow in discovery order; one
    // that fails to open leaves no gap. With no camera opened at all and allowSimulation,
    // simulation mode: two simulated cameras. Without allowSimulation the empty positions stay
    // and the caller counts them as lost.
    std::vector<std::unique_ptr<CameraInterface>> createCameras(bool colour,
                                                                bool allowSimulation = true);
    bool simulationMode() const { return m_simulation; }
    // The serial bound to a position by the last discovery ("" where none is bound).
    QString boundSerial(int position) const { return m_boundSerials.value(position); }

    // The start-up questions once the cameras exist. In simulation mode, message 134 (clear the
    // binding?). Otherwise, when boundCount > 0 differs from the whole device list, message 360;
    // yes clears the binding, closes the databases, waits and reboots. Returns true when the
    // binding was cleared.
    bool startupPrompts(int boundCount, CameraPromptUi* ui,
                        const std::function<void(bool clear)>& saveBinding,
                        const std::function<void()>& closeDatabases);
    int rebootDelayMs = 500;

  private:
    std::unique_ptr<CameraRegistry> m_registry;
    QList<CameraDeviceInfo> m_devices;
    // The bound SN slots in slot order: position k belongs to m_boundSerials[k].
    QStringList m_boundSerials;
    bool m_simulation = false;
};

// Writes one SN slot (n = 0..7) to "SN.db"; the default writes through the parameter store.
using SerialSlotWriter = std::function<bool(int n, const QString& text)>;

// Rewrites the SN table: all eight slots "0", then (unless clearing) the serial text of camera
// view i goes to slot order[i]. Every slot is written; for n below the camera count the record
// "Save SN <n+1>: <slot>" is written. order empty = identity.
void saveSerialBinding(bool clear, const QStringList& viewSerials, const QVector<int>& order,
                       const SerialSlotWriter& writer = SerialSlotWriter());

// First duplicated choice of the reordering dialog (0-based), or -1 when all differ.
int FirstRepeatedChoice(const QVector<int>& order);
