#pragma once
// The toolbar's free-form note of a session, prefilled with the last one given; OK sends it to the core.
#include <memory>

#include <qcoro/qcorotask.h>

namespace models {
class FFI;
}

namespace dialog {

QCoro::Task<> showAuditDialog(std::shared_ptr<models::FFI> ffi);

}  // namespace dialog
