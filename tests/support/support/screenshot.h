#pragma once
// Pictures of widgets for the screen tests (scripts/screens.sh collects them).
#include <QString>
#include <source_location>
#include <string>

class QWidget;

namespace norvane_test {

// Saves the widget as drawn now as a PNG at path; fails the test at the caller's place when it cannot.
void savePicture(QWidget& widget, const QString& path,
                 const std::source_location& where = std::source_location::current());
// savePicture as <name>.png in the build's screens folder, which it makes when missing.
void saveScreen(QWidget& widget, const std::string& name,
                const std::source_location& where = std::source_location::current());

}  // namespace norvane_test
