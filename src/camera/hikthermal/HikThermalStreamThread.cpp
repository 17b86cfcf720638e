/*
 * Repeats the conversion until the running flag clears, which also ends the delay.
 */
#include "camera/hikthermal/HikThermalStreamThread.h"

void HikThermalStreamThread::run() {
    for (int waited = 0; waited < 300 && m_running; waited += 30) {
        msleep(30);
    }
    while (m_running) {
        m_convert();
        msleep(30);
    }
}
