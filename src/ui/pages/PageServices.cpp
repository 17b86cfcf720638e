/*
 * Lets pages ask, inform, record and check the user level without testing whether the window
 * supplied a function: each helper calls the supplied one or falls back to a default. The versions
 * taking a message number look up the text and pass it on.
 */
#include "ui/pages/PageServices.h"

#include "app/TextCatalogue.h"
#include "params/OperationRecords.h"
#include "ui/kit/ConfirmBox.h"
#include "ui/kit/WarningBox.h"

int PageServices::level() const {
    return userLevel ? userLevel() : 0;
}

bool PageServices::require(int wanted) const {
    if (level() >= wanted) {
        return true;
    }
    // With no way to ask for a login, a user below the wanted level is refused.
    return requireLevel ? requireLevel(wanted) : false;
}

bool PageServices::question(int messageNumber) const {
    return questionText(UiText(messageNumber));
}

bool PageServices::questionText(const QString& text) const {
    if (ask) {
        return ask(text);
    }
    ConfirmBox box(ConfirmBox::TwoButtons);
    box.setText(text);
    // Blocks until the box is closed; a result other than 1 counts as no.
    return box.exec() == 1;
}

void PageServices::message(int messageNumber) const {
    messageText(UiText(messageNumber));
}

void PageServices::messageText(const QString& text) const {
    if (inform) {
        inform(text);
        return;
    }
    WarningBox box;
    box.setText(text);
    box.exec();
}

void PageServices::writeRecord(const QString& text) const {
    if (record) {
        record(text);
    } else {
        RecordOperation(text);
    }
}

void PageServices::flushAll() const {
    if (flush) {
        flush();
    }
}
