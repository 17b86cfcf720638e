/*
 * Finds the connected cameras, opens them in position order and stores which serial belongs to
 * which position. discoverCameras has to run first: it fills the device list and the bound serials
 * that createCameras works through, and it enters the prototypes createCamera looks up. When no
 * camera opens and simulation is allowed, createCameras replaces the device list with simulated
 * ones and sets the flag that startupPrompts later reads to choose its question.
 */
#include "camera/CameraSetup.h"

#include <QThread>
#include <QtDebug>

#include "app/Limits.h"
#include "app/SystemCommands.h"
#include "app/TextCatalogue.h"
#include "params/ParamStore.h"

namespace {

constexpr int kMsgSerialSaved = 1064;

}  // namespace

CameraSetup::CameraSetup() : m_registry(std::make_unique<CameraRegistry>()) {
    RegisterCameraFamilies(*m_registry);
}

CameraSetup::CameraSetup(std::unique_ptr<CameraRegistry> registry)
    : m_registry(std::move(registry)) {}

void CameraSetup::discoverCameras(const QStringList& serialSlots) {
    m_devices.clear();
    m_devices = m_registry->enumerateAll();
    OrderBySerialSlots(m_devices, serialSlots);
    m_boundSerials.clear();
    for (int n = 0; n < serialSlots.size() && n < kMaxCameras; ++n) {
        // A slot text of "0" means unbound and is left out, so the remaining serials close up:
        // slots A, 0, B give the bound serials A, B, and B is then handled as the second position.
        if (serialSlots[n] != QLatin1String("0")) {
            m_boundSerials << serialSlots[n];
        }
    }
}

void CameraSetup::discoverCameras(const SerialNumbers& serialSlots) {
    QStringList texts;
    for (const QString& text : serialSlots) {
        texts << text;
    }
    discoverCameras(texts);
}

// Only looks the prototype up and never creates it, so the family must have been entered before.
// Colour is set ahead of open(), where the frame buffers are sized. A camera that fails to open is
// destroyed on return.
std::unique_ptr<CameraInterface> CameraSetup::createCamera(const CameraDeviceInfo& info,
                                                           bool colour) {
    CameraInterface* family = m_registry->prototype(info.typeId);
    if (!family) {
        qWarning().noquote() << "no camera family" << info.typeId;
        return nullptr;
    }
    std::unique_ptr<CameraInterface> camera = family->createFor(info);
    if (!camera) {
        return nullptr;
    }
    camera->setColorOutput(colour);
    if (!camera->open()) {
        qWarning().noquote() << "camera" << info.serialText() << "of" << info.typeId
                             << "could not be opened";
        return nullptr;
    }
    return camera;
}

std::vector<std::unique_ptr<CameraInterface>> CameraSetup::createCameras(bool colour,
                                                                         bool allowSimulation) {
    std::vector<std::unique_ptr<CameraInterface>> cameras;
    QList<CameraDeviceInfo> unbound = m_devices;
    // The list can hold nothing but null entries, so its size does not tell whether a camera
    // opened.
    bool anyOpen = false;
    for (const QString& serial : m_boundSerials) {
        std::unique_ptr<CameraInterface> camera;
        const QByteArray text = serial.toLatin1();
        for (int k = 0; k < unbound.size(); ++k) {
            if (unbound[k].serialEquals(text)) {
                // takeAt removes the record even if opening fails, so the device is not tried
                // again for a free position below.
                camera = createCamera(unbound.takeAt(k), colour);
                break;
            }
        }
        if (!camera) {
            qWarning().noquote() << "camera position" << cameras.size() + 1 << "bound to" << serial
                                 << "has no camera";
        }
        anyOpen = anyOpen || camera != nullptr;
        // A null entry is kept for a bound serial without a usable camera, so that the cameras
        // after it stay at their own positions.
        cameras.push_back(std::move(camera));
    }
    // The first records of the device list, as many as positions are left.
    const int tried =
        qMin(kMaxCameras - qMin(kMaxCameras, int(cameras.size())), int(unbound.size()));
    // Only the records counted in tried get a chance: with one position left and three records, a
    // first one that fails to open is not replaced by the second. Failures here add no null entry.
    for (int k = 0; k < tried; ++k) {
        if (auto camera = createCamera(unbound[k], colour)) {
            cameras.push_back(std::move(camera));
            anyOpen = true;
        }
    }
    if (anyOpen) {
        return cameras;
    }
    if (!allowSimulation) {
        qCritical() << "no camera could be opened and simulation is not allowed";
        return cameras;
    }
    // Drops the null entries kept for bound positions, so the simulated cameras start at position
    // 1.
    cameras.clear();
    m_boundSerials.clear();
    m_simulation = true;
    // Discovery skips the simulated family, so its prototype is created here; createCamera below
    // depends on it being entered.
    CameraInterface* simulate =
        m_registry->ensurePrototype(QString::fromLatin1(kSimulatedCameraId));
    if (!simulate) {
        qCritical() << "no simulated camera family registered";
        return cameras;
    }
    m_devices = simulate->enumerate();
    qWarning() << "no camera could be opened: running on" << m_devices.size()
               << "simulated cameras";
    for (const CameraDeviceInfo& info : m_devices) {
        if (auto camera = createCamera(info, colour)) {
            cameras.push_back(std::move(camera));
        }
    }
    return cameras;
}

// Returns true only when the operator agreed and saveBinding was called. A boundCount of 0 asks
// nothing outside simulation, because no binding exists to disagree with the devices found.
bool CameraSetup::startupPrompts(int boundCount, CameraPromptUi* ui,
                                 const std::function<void(bool)>& saveBinding,
                                 const std::function<void()>& closeDatabases) {
    if (m_simulation) {
        if (AskOperator(ui, UiText(134))) {
            saveBinding(true);
            return true;
        }
        return false;
    }
    if (boundCount > 0 && boundCount != m_devices.size()) {
        if (AskOperator(ui, UiText(360))) {
            saveBinding(true);
            // The databases are closed before the pause and the reboot, while the process can
            // still do it in order.
            if (closeDatabases) {
                closeDatabases();
            }
            if (rebootDelayMs > 0) {
                QThread::msleep(rebootDelayMs);
            }
            SystemCommands::Reboot();
            return true;
        }
    }
    return false;
}

// The camera at view i is stored in slot order[i]. Serials X, Y with order {1, 0} give slot 0 = Y,
// slot 1 = X and "0" in the rest. With clear set, all slots get "0".
void saveSerialBinding(bool clear, const QStringList& viewSerials, const QVector<int>& order,
                       const SerialSlotWriter& writer) {
    QStringList slotTexts;
    for (int n = 0; n < kMaxCameras; ++n) {
        slotTexts << QStringLiteral("0");
    }
    const int cameraCount = viewSerials.size();
    if (!clear) {
        for (int i = 0; i < cameraCount && i < kMaxCameras; ++i) {
            // A camera beyond the end of order keeps its own index, so an empty order stores the
            // serials as shown.
            const int slot = i < order.size() ? order[i] : i;
            if (slot >= 0 && slot < kMaxCameras) {
                slotTexts[slot] = viewSerials[i];
            }
        }
    }
    // Unused slots are written too; otherwise a serial from an earlier binding would stay in them.
    for (int n = 0; n < kMaxCameras; ++n) {
        const bool written = writer ? writer(n, slotTexts[n]) : SaveSerialNumber(n, slotTexts[n]);
        if (!written) {
            qWarning() << "SN slot" << n << "not written";
        }
        if (n < cameraCount) {
            WriteCameraRecord(UiText(kMsgSerialSaved).arg(n + 1).arg(slotTexts[n]));
        }
    }
}

// Returns the repeated position itself, not its index: {0, 2, 1, 2} gives 2, found when i = 3
// meets j = 1. An empty order has no repeat and gives -1.
int FirstRepeatedChoice(const QVector<int>& order) {
    for (int i = 0; i < order.size(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (order[j] == order[i]) {
                return order[i];
            }
        }
    }
    return -1;
}
