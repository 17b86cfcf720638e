#pragma once

#include <QString>
#include <QStringList>

// What one machine cycle did, for its summary line in the log: the verdicts of its detections,
// the alarms cleared, every output word published and, per stage, how long after its delay the
// frames it judged were pulled. The demo and the plant engineers read the line; its form stays.
class CycleLog {
  public:
    // Logs the summary of the cycle that ends (none before the first) and starts the next.
    void NextCycle();
    int cycleNumber() const { return m_cycleNumber; }

    void NoteVerdict(int detection, bool ng);
    void NoteAlarmCleared() { ++m_alarmsCleared; }
    void NoteGrab(int detection, qint64 ms);
    // Notes the word when it differs from the last one published.
    void NoteOutputWord(int word);
    int lastOutputWord() const { return m_lastOutputWord; }

    // "cycle summary: n=… verdicts=… alarms_cleared=… outputs=… grab_ms=…"; empty before the
    // first cycle.
    QString SummaryLine() const;
    void LogSummary() const;

  private:
    int m_cycleNumber = 0;
    QStringList m_verdicts;
    QStringList m_outputs;
    QStringList m_grabs;
    int m_alarmsCleared = 0;
    int m_lastOutputWord = -1;
};
