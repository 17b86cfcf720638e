#pragma once

#include <QtGlobal>

// The two words the GUI thread and the IO thread exchange, each copied under g_ioLock:
//   published output word  the physical output bits the IO thread sends to the board
//   latest input word      the input word of the board's last status frame
qint32 PublishedOutputWord();
void SetPublishedOutputWord(qint32 word);
qint32 LatestInputWord();
void StoreLatestInputWord(qint32 word);
