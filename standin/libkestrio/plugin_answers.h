#pragma once
// The stand-in core's plug-ins, kept in memory: the listed plug-ins (the list text a reload sends), which of
// them are enabled, their shared options and their controls in the settings. A reload and the outcome of an
// install come back as "plugin_manager" events, the controls as "plugin_reload" events on a sync of the main
// window, and a check box's new value, once a click asks for it, as a "plugin_option" event.
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "libkestrio/operation_ids.gen.h"
#include "libkestrio/test_control.h"

namespace kestrio::standin {

// The answer of a synchronous plug-in operation, none for any other operation.
std::optional<nlohmann::json> pluginAnswer(Op operation, const std::vector<RecordedArg>& args);
// Called with every async call: reloads, installs, syncs and plug-in events push their events.
void observePlugins(Op operation, const RecordedCall& call);
// Back to the built-in plug-ins.
void resetPluginState();

}  // namespace kestrio::standin
