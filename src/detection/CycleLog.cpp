/*
 * Collects short notes while a machine cycle runs and joins them into one log line when the next
 * cycle starts.
 */
#include "detection/CycleLog.h"

#include <QtDebug>

void CycleLog::NextCycle() {
    // Must come before the number advances and the lists are emptied, as the line is built from
    // them. The last output word is kept, so a new cycle does not list a word that merely
    // continues.
    LogSummary();
    ++m_cycleNumber;
    m_verdicts.clear();
    m_outputs.clear();
    m_grabs.clear();
    m_alarmsCleared = 0;
}

void CycleLog::NoteVerdict(int detection, bool ng) {
    // Detections count from 0 in the code and from 1 in the line: detection 0 judged NG gives
    // "D1:NG".
    m_verdicts << QStringLiteral("D%1:%2").arg(detection + 1).arg(ng ? "NG" : "OK");
}

void CycleLog::NoteGrab(int detection, qint64 ms) {
    m_grabs << QStringLiteral("D%1:%2").arg(detection + 1).arg(ms);
}

void CycleLog::NoteOutputWord(int word) {
    if (word != m_lastOutputWord) {
        m_lastOutputWord = word;
        // Hexadecimal, padded to three digits: 18 becomes "0x012".
        m_outputs << QStringLiteral("0x%1").arg(word, 3, 16, QLatin1Char('0'));
    }
}

QString CycleLog::SummaryLine() const {
    if (m_cycleNumber == 0) {
        return {};
    }
    // grab_ms: per stage, from the end of its delay to the frames it judged being pulled.
    return QStringLiteral("cycle summary: n=%1 verdicts=%2 alarms_cleared=%3 outputs=%4 grab_ms=%5")
        .arg(m_cycleNumber)
        .arg(m_verdicts.isEmpty() ? QStringLiteral("-") : m_verdicts.join(QLatin1Char(',')))
        .arg(m_alarmsCleared)
        .arg(m_outputs.join(QStringLiteral(">")))
        .arg(m_grabs.isEmpty() ? QStringLiteral("-") : m_grabs.join(QLatin1Char(',')));
}

void CycleLog::LogSummary() const {
    if (m_cycleNumber != 0) {
        qInfo().noquote() << SummaryLine();
    }
}
