#pragma once
// One chip per rule under a field: green while the text satisfies the rule, pink otherwise.
#include <QLabel>
#include <QString>

#include "common/widgets/custom_password/validation_rule.h"
#include "engine/reactive_view.h"

namespace common {

inline constexpr const char* kRuleChipProperty = "ruleSatisfied";

void ruleChips(engine::ViewBuilder& ui, const ValidationRules& rules, const QString& text, const Translator& tr);

}  // namespace common
