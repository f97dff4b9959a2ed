#pragma once
// ViewCameraPage: one camera session in a tab of a camera window: a picture session page that shows the peer's
// camera picture, listens to the window's events and refuses the back action.
#include <QPointF>
#include <memory>
#include <string>

#include "desktop/pages/picture_session_page.h"
#include "desktop/pages/session_page_args.h"

namespace engine {
class Engine;
}

namespace desktop {

class CameraImagePaint;
class ToolbarState;

struct ViewCameraPageArgs {
  std::string id;
  ConnectArgs connect;
  DisplayArgs place;
  std::shared_ptr<ToolbarState> toolbarState;
};

class ViewCameraPage : public PictureSessionPage {
 public:
  ViewCameraPage(engine::Engine& window, ViewCameraPageArgs args, std::weak_ptr<common::DesktopTabController> tabController);
  ~ViewCameraPage() override;

  bool isCameraPage() const override { return true; }
  CameraImagePaint* imagePaint() const;
  QWidget* focusNode() const { return keyboardNode_; }
  // The back action: refused; the user is asked whether to end the connection instead.
  bool requestBack();

  void enterView() { enterImage(); }
  void leaveView(QPointF position) { leaveImage(position); }

 private:
  void afterFirstDraw() override;
  // The camera area (which lets the system keys through while the pointer is over it) around the view layers.
  void buildCameraArea();
  QWidget* makeImage() override;
  QWidget* pointerRegion(QWidget* child, bool withCallbacks) override;
  QWidget* toolbarSlotContent() override { return toolbarLayerOfPage(); }

  ViewCameraPageArgs args_;
};

}  // namespace desktop
