#pragma once
// The launch arguments as they may be logged: every password they carry is masked.
#include <QStringList>

namespace main {
QStringList redactedLaunchArgs(const QStringList& args);
}
