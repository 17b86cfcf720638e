#pragma once

#include <QDateTime>
#include <QString>

struct SystemParams;

// Login levels of the login gate.
enum LoginLevel { kLoginNone = 0, kLoginOperator = 1, kLoginService = 2 };

// The service code at a moment: the deployment's code (deploy.ini "login/service_code"), followed
// while password protection is on by the month, day and hour (MMddhh).
QString ServiceCode(bool passwordProtection, const QDateTime& now);

// The level an entry of the password box grants: service for the service code, operator for the
// stored password, none otherwise.
int LoginLevelFor(const QString& entry, const SystemParams& params,
                  const QDateTime& now = QDateTime::currentDateTime());
