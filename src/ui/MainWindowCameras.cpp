// The main window's part of the camera start-up: discovery, one station per camera with its
// regions, the questions about the serial-number binding, and the ready record.
#include <QStringList>

#include "app/AppGlobals.h"
#include "app/TextCatalogue.h"
#include "params/OperationRecords.h"
#include "params/ParamStore.h"
#include "params/SystemParams.h"
#include "ui/MainWindow.h"

namespace {

class WindowPrompt : public CameraPromptUi {
  public:
    explicit WindowPrompt(MainWindow* window) : m_window(window) {}
    bool confirm(const QString& text) override { return m_window->Confirm(text); }

  private:
    MainWindow* m_window;
};

}  // namespace

void MainWindow::CreateCameras() {
    m_cameraSetup = std::make_unique<CameraSetup>();
    m_cameraSetup->discoverCameras(LoadSerialNumbers());
    const bool colour = g_restart.colourCamera;
    auto cameras = m_cameraSetup->createCameras(colour);
    for (size_t k = 0; k < cameras.size(); ++k) {
        auto station = std::make_unique<CameraStation>(static_cast<int>(k), std::move(cameras[k]),
                                                       colour, *g_params);
        const QList<int> damaged = station->loadRegions();
        for (int d = 0; d < damaged.size(); ++d) {
            Warn(UiText(0));
        }
        // The camera view attaches itself when it is built; until then the station runs alone.
        station->start(nullptr, 0, *g_params);
        m_stations.push_back(std::move(station));
    }

    WindowPrompt prompt(this);
    m_cameraSetup->startupPrompts(
        g_params->bound_camera_count, &prompt, [this](bool clear) { SaveSerialBinding(clear); },
        [] {
            CloseParamDatabase();
            CloseSerialDatabase();
            OperationRecords::Instance().Close();
        });
}

void MainWindow::SaveSerialBinding(bool clear, const QVector<int>& order) {
    QStringList serials;
    for (const auto& station : m_stations) {
        serials << station->serialText();
    }
    saveSerialBinding(clear, serials, order);
}
