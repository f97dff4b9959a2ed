/*
 * Lays out a row of chips, one for each rule, and tests the text against every rule anew on each
 * call.
 */
#include "common/widgets/custom_password/rule_chips.h"

#include <QHBoxLayout>

namespace common {

namespace {

constexpr const char* kSatisfiedStyle = "color: #077356; background: #D0F7ED; border-radius: 8px; padding: 2px 8px;";
constexpr const char* kUnsatisfiedStyle = "color: #963573; background: #F7CDE8; border-radius: 8px; padding: 2px 8px;";
constexpr int kChipSpacing = 4;

}  // namespace

void ruleChips(engine::ViewBuilder& ui, const ValidationRules& rules, const QString& text, const Translator& tr) {
  ui.row("ruleChips", [&] {
    for (size_t i = 0; i < rules.size(); ++i) {
      const bool satisfied = rules[i]->validate(text);
      // The key is the rule's position, so a chip stands for the same rule only while the order of
      // the rules stays the same.
      auto chip = ui.add<QLabel>(engine::Key("rule" + std::to_string(i)));
      chip->setText(QString::fromStdString(rules[i]->name(tr)));
      chip->setStyleSheet(satisfied ? kSatisfiedStyle : kUnsatisfiedStyle);
      // Records the result beside the style, so it can be read without comparing colours.
      chip->setProperty(kRuleChipProperty, satisfied);
    }
    ui.stretch("end");
  })->layout()->setSpacing(kChipSpacing);
}

}  // namespace common
