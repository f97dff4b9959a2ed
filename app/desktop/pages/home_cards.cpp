/*
 * Chooses the home page's card through a chain of early returns, so the order of the tests is the
 * priority: an update hides a service error, which in turn hides the permission cards and the
 * daemon card. When nothing applies, the Quit button is set for incoming-only builds.
 */
#include "desktop/pages/home_cards.h"

namespace desktop {
namespace {

HomeCard permissionCard(HomeCardKind kind, const std::string& text) {
  return {.kind = kind, .title = "Permissions", .text = text, .button = "Configure", .help = "Help",
          .link = "doc_mac_permission"};
}

}  // namespace

HomeCardChoice chooseHomeCard(const HomeCardInputs& in) {
  if (!in.customClient && !in.updateUrl.empty() && !in.updateCardClosed &&
      in.uriPrefix.find("kestrio") != std::string::npos) {
    // With the app name "Foo" and version "1.2.3" the key is "new-version-of-{Foo}-tip" and the
    // suffix " (1.2.3).".
    HomeCard card{.kind = HomeCardKind::update,
                  .title = "Status",
                  .text = "new-version-of-{" + in.appName + "}-tip",
                  .textSuffix = " (" + in.newVersion + ").",
                  .button = in.installed ? "Update" : "Download",
                  .closeButton = true};
    if (in.installed) {
      card.help = "Changelog";
      card.link = kReleaseNotesPrefix + in.newVersion;
    }
    return {card};
  }
  if (!in.lastServiceError.empty()) return {HomeCard{.kind = HomeCardKind::serviceError, .text = in.lastServiceError}};
  if (!in.outgoingOnly && !in.canScreenRecording) return {permissionCard(HomeCardKind::screenRecording, "config_screen")};
  if (!in.outgoingOnly && !in.processTrusted) return {permissionCard(HomeCardKind::accessibility, "config_acc")};
  // Unlike the two permissions above, this one is also asked for in outgoing-only builds.
  if (!in.canInputMonitoring) return {permissionCard(HomeCardKind::inputMonitoring, "config_input")};
  if (!in.outgoingOnly && !in.serviceStopped && in.installed && !in.installedDaemon) {
    return {HomeCard{.kind = HomeCardKind::installDaemon, .text = kInstallDaemonTip, .button = "Install"}};
  }
  return {std::nullopt, in.incomingOnly};
}

// Recognises the install card by its text, not by its kind.
bool homeCardDrawn(const HomeCard& card, bool hideHelpCards) { return !hideHelpCards || card.text == kInstallDaemonTip; }

}  // namespace desktop
