/*
 * Awaits the change and drops its bool, leaving a task without result.
 */
#include "common/widgets/address_book/model_change.h"

namespace address_book {

QCoro::Task<> unawaited(QCoro::Task<bool> change) { co_await std::move(change); }

}  // namespace address_book
