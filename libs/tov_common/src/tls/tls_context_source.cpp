/*
 * Keeps one process-wide pair of context makers behind a mutex and picks one of them by TLS kind
 * for each request.
 */
#include "tls/tls_context_source.h"

#include <mutex>

namespace tov_common::tls {

namespace {

std::mutex& source_lock() {
  static std::mutex lock;
  return lock;
}

TlsContextSource& current_source() {
  static TlsContextSource source;
  return source;
}

}  // namespace

void set_tls_context_source(TlsContextSource source) {
  std::lock_guard guard(source_lock());
  current_source() = std::move(source);
}

TlsContextResult make_tls_context(TlsType kind, bool accept_invalid) {
  std::function<TlsContextResult(bool)> maker;
  {
    // The maker is copied under the lock and called after it is released, so building a context
    // does not block other callers.
    std::lock_guard guard(source_lock());
    maker = kind == TlsType::NativeTls ? current_source().native : current_source().portable;
  }
  return maker(accept_invalid);
}

}  // namespace tov_common::tls
