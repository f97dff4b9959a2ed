#pragma once
// What a page of the touch-screen home page's tab bar shows there: its title, icon and app-bar actions.
#include <QIcon>
#include <QString>
#include <QWidget>
#include <vector>

namespace mobile {

class PageShape {
 public:
  virtual ~PageShape() = default;
  virtual QString title() const = 0;
  virtual QIcon icon() const = 0;
  // The widgets of the app bar, made for the caller, which owns them.
  virtual std::vector<QWidget*> appBarActions() const = 0;
};

}  // namespace mobile
