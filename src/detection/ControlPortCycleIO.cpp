/*
 * Forwards the cycle's board calls to the ControlPort, and adds logic of its own only for the age
 * of the input report and the online test.
 */
#include "detection/ControlPortCycleIO.h"

#include "io/ControlPort.h"
#include "io/IOWords.h"

void ControlPortCycleIO::SetOutput(int n, int active) {
    m_port.SetOutput(n, active);
}
void ControlPortCycleIO::PublishOutputs() {
    m_port.PublishOutputs();
}
bool ControlPortCycleIO::ReadInputEdge(int n) {
    return m_port.ReadInputEdge(n) != 0;
}
int ControlPortCycleIO::InputReportAge_ms() {
    const qint64 seen = m_port.inputSnapshotSeenMs();
    // A negative time means no report is known and gives 0; otherwise the age is held to 0 ..
    // 60000 ms, so the narrowing to int cannot overflow.
    return seen < 0 ? 0 : int(qBound<qint64>(0, SteadyMs() - seen, 60000));
}
int ControlPortCycleIO::ReadInput(int n) {
    return m_port.ReadIO(0, n);
}
int ControlPortCycleIO::ReadOutput(int n) {
    return m_port.ReadIO(1, n);
}
void ControlPortCycleIO::ApplyInitialOutputs() {
    m_port.ApplyInitialOutputs();
}
void ControlPortCycleIO::FeedWatchdog() {
    m_port.FeedWatchdog();
}
void ControlPortCycleIO::ClearDoorRelease() {
    m_port.clearDoorRelease();
}
bool ControlPortCycleIO::DoorReleased() {
    return m_port.doorReleased();
}

bool ControlPortCycleIO::BoardOnline() {
    const int outages = m_port.boardOutages();
    // An outage that came and went between two calls shows only in the counter: with 2 seen and 3
    // now, this call returns false and the next one true.
    const bool online = m_port.boardOnline() && outages == m_outagesSeen;
    m_outagesSeen = outages;
    return online;
}
