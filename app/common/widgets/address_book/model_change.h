#pragma once
// Runs a change of the address-book model that the screens start without waiting for; the model reports
// its outcome itself.
#include <qcoro/qcorotask.h>

namespace address_book {

QCoro::Task<> unawaited(QCoro::Task<bool> change);

}  // namespace address_book
