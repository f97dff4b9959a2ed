#include "common/widgets/connection_page_title.h"

#include <QHBoxLayout>
#include <QLabel>

#include "common/common.h"

namespace connection_page_title {

QWidget* getConnectionPageTitle(engine::Engine& window) {
  auto row = new QWidget;
  auto layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto title = new QLabel(QString::fromStdString(common::translate(window, "Control Remote Desktop")));
  title->setObjectName("connectionTitle");
  title->setStyleSheet("font-size: 19px; font-weight: 500;");
  auto help = new QLabel(QString::fromUtf8("\u24D8"));
  help->setObjectName("idInputHelp");
  help->setStyleSheet("font-size: 16px; color: gray;");
  help->setToolTip(QString::fromStdString(common::translate(window, "id_input_tip")));
  help->setToolTipDuration(-1);
  layout->addWidget(title);
  layout->addWidget(help);
  layout->addStretch();
  return row;
}

}  // namespace connection_page_title
