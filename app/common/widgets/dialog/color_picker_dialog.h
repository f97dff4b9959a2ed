#pragma once
// The colour picker: a palette of primary colours and an HSV wheel, each under its label, with Cancel and OK.
#include <cstdint>
#include <vector>

#include <qcoro/qcorotask.h>

namespace engine {
class Engine;
}

namespace dialog {

// The primary colours of the palette, as 32-bit ARGB.
const std::vector<uint32_t>& primaryColors();

// The colour chosen with OK; the start colour when the dialog is cancelled or dismissed.
QCoro::Task<uint32_t> colorPickerDialog(engine::Engine& window, uint32_t start);

}  // namespace dialog
