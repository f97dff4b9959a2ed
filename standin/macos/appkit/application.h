#pragma once
// The application loop and its delegate.
#include <QObject>
#include <functional>

namespace appkit {

class Application;

class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void applicationDidFinishLaunching() {}
  virtual bool applicationShouldOpenUntitledFile(Application&) { return false; }
  virtual bool applicationShouldTerminateAfterLastWindowClosed(Application&) { return false; }
};

class Application : public QObject {
 public:
  // The process's application; exists once applicationMain has started.
  static Application& shared();

  void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* delegate() const { return delegate_; }

  // Ends launching: the delegate hears of it and the last-window rule is read from it.
  void finishLaunching();
  void activateIgnoringOtherApps();
  // Asks the application to end; the loop returns soon after.
  void terminate(QObject* sender);
  // The user reopened the application (as a click on its icon); with no window showing the delegate
  // is asked to open an untitled document.
  void reopen();

 private:
  Application() = default;
  bool hasVisibleWindow() const;

  ApplicationDelegate* delegate_ = nullptr;
};

// The interface file's part: makes the delegate and the windows.
using InterfaceLoader = std::function<void(Application&)>;

// Starts the application loop; answers the exit status.
int applicationMain(int argc, char** argv, const InterfaceLoader& loadInterface);

}  // namespace appkit
