/*
 * Turns a caught exception pointer into text and logs it through qDebug, with the stack captured
 * inside the logging call.
 */
#include "common/debug_trace.h"

#include <QDebug>
#include <boost/stacktrace.hpp>

namespace common {

std::string errorText(const std::exception_ptr& error) {
  try {
    // Rethrowing gives access to the object behind the pointer; a null pointer falls through to
    // the fixed text.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "unknown error";
}

void debugPrintWithTrace(const std::string& message, const std::exception_ptr& error) {
  const std::string trace = boost::stacktrace::to_string(boost::stacktrace::stacktrace());
  qDebug().noquote() << QString::fromStdString(message + errorText(error) + "\n" + trace);
}

}  // namespace common
