/*
 * Sets the application's identity and loads the core before the interface is built, because waking
 * the main window looks up the core's entry.
 */
#include <QCoreApplication>

#include "appkit/application.h"
#include "core_entries.h"
#include "main_interface.h"

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName("Norvane");
  QCoreApplication::setOrganizationDomain("com.norvane.Norvane");
  QCoreApplication::setApplicationVersion(NORVANE_VERSION);
  launcher::loadCoreLibrary();
  return appkit::applicationMain(argc, argv, [](appkit::Application& app) { launcher::loadMainInterface(app); });
}
