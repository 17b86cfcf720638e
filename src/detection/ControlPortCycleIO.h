/*
 * Adapts a ControlPort to the CycleIO interface, keeping no state but the outage count it last
 * saw.
 */
#pragma once

#include "detection/CyclePorts.h"

class ControlPort;

// The detection cycle's board port on the real ControlPort.
class ControlPortCycleIO : public CycleIO {
  public:
    explicit ControlPortCycleIO(ControlPort& port) : m_port(port) {}

    void SetOutput(int n, int active) override;
    void PublishOutputs() override;
    bool ReadInputEdge(int n) override;
    int InputReportAge_ms() override;
    int ReadInput(int n) override;
    int ReadOutput(int n) override;
    void ApplyInitialOutputs() override;
    void FeedWatchdog() override;
    void ClearDoorRelease() override;
    bool DoorReleased() override;
    bool BoardOnline() override;

  private:
    // Borrowed, not owned: the port must outlive this object.
    ControlPort& m_port;
    // Updated by each BoardOnline call, so a short outage is reported to one caller only.
    int m_outagesSeen = 0;
};
