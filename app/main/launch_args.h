#pragma once
// The launch arguments as they may be logged: every password and connection token they carry is masked.
#include <QStringList>

namespace main {
QStringList redactedLaunchArgs(const QStringList& args);
}
