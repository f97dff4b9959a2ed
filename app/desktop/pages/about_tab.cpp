#include "desktop/pages/about_tab.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>
#include <map>
#include <optional>

#include "common/common.h"
#include "common/theme.h"
#include "common/view_helpers.h"
#include "desktop/pages/setting_controls.h"
#include "desktop/pages/settings_tab_page.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/platform_model.h"

namespace desktop_setting_page {
namespace {

constexpr const char* kWebsite = "https://norvane.com";
constexpr const char* kOwnershipLine = "Norvane Ltd. All rights reserved.";

using AboutInfo = std::map<std::string, std::string>;

QCoro::Task<std::optional<AboutInfo>> readAbout(engine::Engine* window) {
  auto alive = engine::guard(*window);
  auto& core = models::platformFFI(*window).ffiBind();
  std::string version = co_await alive(core.mainGetVersion());
  std::string buildDate = co_await alive(core.mainGetBuildDate());
  std::string fingerprint = co_await alive(core.mainGetFingerprint());
  // Filled after the last await, so the card gets the three texts together. aboutCard reads them
  // with at(), which throws on a missing key.
  AboutInfo info;
  info["version"] = version;
  info["buildDate"] = buildDate;
  info["fingerprint"] = fingerprint;
  co_return info;
}

QLabel* selectable(const QString& text, const char* name) {
  auto label = new QLabel(text);
  label->setObjectName(name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setContentsMargins(0, 4, 0, 4);
  label->setWordWrap(true);
  return label;
}

QWidget* aboutCard(engine::Engine& window, const AboutInfo& info) {
  auto tr = [&](const char* key) { return QString::fromStdString(common::translate(window, key)); };
  auto body = new QWidget;
  auto column = new QVBoxLayout(body);
  column->setContentsMargins(15, 8, 0, 0);
  column->setSpacing(0);
  column->addWidget(selectable(tr("Version") + ": " + QString::fromStdString(info.at("version")), "aboutVersion"));
  column->addWidget(selectable(tr("Build Date") + ": " + QString::fromStdString(info.at("buildDate")), "aboutBuildDate"));
  column->addWidget(selectable(tr("Fingerprint") + ": " + QString::fromStdString(info.at("fingerprint")), "aboutFingerprint"));
  auto website = new QLabel;
  website->setObjectName("aboutWebsite");
  // The link in the readable accent of the look, not the palette's blue.
  common::followLook(window, website, [website, label = tr("Website").toHtmlEscaped()](const common::ThemeData& look) {
    // The link text is translated and escaped once, at the capture; a new look only fills the
    // template again with its own colour.
    website->setText(QString("<a href=\"%1\"><span style=\"color: %2;\">%3</span></a>").arg(kWebsite, look.accentText.name(), label));
  });
  website->setContentsMargins(0, 4, 0, 4);
  website->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // QLabel does not open links by itself unless told to; it emits linkActivated, and the address
  // goes on to the desktop's handler.
  QObject::connect(website, &QLabel::linkActivated, website, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
  column->addWidget(website);
  // The year: the first four characters of the local date and time as text.
  const QString year = QDateTime::currentDateTime().toString(Qt::ISODate).left(4);
  // The four-argument arg() fills the places in one pass, so a percent sign in the name or slogan
  // is not taken for a place. The texts are escaped because the label reads them as HTML.
  auto notice = new QLabel(QString("<div style=\"color: white;\">Copyright © %1<br>%2<br>%3<br><b>%4</b></div>")
                               .arg(year, QString(kOwnershipLine).toHtmlEscaped(),
                                    QString::fromStdString(common::appName(window)).toHtmlEscaped(), tr("Slogan_tip").toHtmlEscaped()));
  notice->setObjectName("aboutNotice");
  notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
  notice->setWordWrap(true);
  notice->setContentsMargins(12, 12, 12, 12);
  // The selector goes by object name, so it must match the name set above for the fill to apply.
  common::styleByLook(window, notice, [](const common::ThemeData& look) {
    return QString("QLabel#aboutNotice { background: %1; color: white; }").arg(look.accentFill.name());
  });
  column->addSpacing(8);
  column->addWidget(notice);
  auto card = new Card(window, "About Kestrio", {body});
  card->setObjectName("aboutCard");
  return card;
}

}  // namespace

QWidget* aboutTab(engine::Engine& window) {
  engine::Engine* w = &window;
  auto tab = new SettingsTabPage([w](QVBoxLayout* column) {
    // The read starts when the page builder runs, not when the tab function is called. Both
    // lambdas hold the window as a pointer, since they can run after this function has returned.
    column->addWidget(common::futureBuilder<AboutInfo>(readAbout(w), [w](const AboutInfo& info) { return aboutCard(*w, info); }));
  });
  tab->setObjectName("aboutTab");
  return tab;
}

}  // namespace desktop_setting_page
