#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>

class WorkDirLayout;

// The camera shown at position i moves to position order[i] at the next start. So that each
// camera keeps what was taught on its own picture, its regions (PARAM.db table "cammer<i>") and
// its template folders ("cammer<i+1><d>", with the ignore-point bitmaps) move with it. All or
// nothing: the tables move in one transaction, and folders already moved go back when a later
// one cannot. order must hold each of 0 .. order.size()-1 once (FirstRepeatedChoice == -1).
// Returns false with the reason in *failure when nothing was moved.
bool MoveCameraData(const WorkDirLayout& layout, QSqlDatabase paramDb, const QVector<int>& order,
                    QString* failure);
