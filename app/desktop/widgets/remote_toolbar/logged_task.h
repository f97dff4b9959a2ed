#pragma once
// Runs a task nobody awaits and logs its failure with what it was for.
#include <QDebug>
#include <exception>
#include <string>

#include <qcoro/qcorotask.h>

namespace remote_toolbar {

inline QCoro::Task<> logFailure(QCoro::Task<> task, std::string what) {
  try {
    co_await std::move(task);
  } catch (const std::exception& error) {
    qWarning().noquote() << QString::fromStdString("Failed to " + what + ":") << error.what();
  }
}

}  // namespace remote_toolbar
