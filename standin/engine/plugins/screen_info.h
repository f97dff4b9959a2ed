#pragma once
// Descriptions of the local screens as plug-in answers.
#include <QScreen>

#include "engine/encodable_value.h"

namespace engine {
EncodableValue describeScreen(const QScreen& screen);
EncodableValue describeAllScreens();
}  // namespace engine
