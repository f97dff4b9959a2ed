#pragma once
// The radio choices of the Display menu: view style, image quality and codec preference. Each reads the
// session's current choice from the core and stores a new one there.
#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "desktop/widgets/remote_toolbar/menu_entries.h"

namespace models {
class FFI;
}

namespace toolbar {

using TextRadios = std::vector<TRadioMenu<std::string>>;

// "original", "adaptive" and "custom"; a choice is sent, then the view fits itself to it.
QCoro::Task<TextRadios> toolbarViewStyle(std::shared_ptr<models::FFI> ffi);
// "best", "balanced", "low" and "custom"; "custom" also opens the custom image quality dialog.
QCoro::Task<TextRadios> toolbarImageQuality(std::string id, std::shared_ptr<models::FFI> ffi);
// "auto", the codecs the peer supports besides VP9, and "vp9"; none when the peer supports no other codec
// or its answer is malformed.
QCoro::Task<TextRadios> toolbarCodec(std::shared_ptr<models::FFI> ffi);

}  // namespace toolbar
