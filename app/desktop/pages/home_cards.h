#pragma once
// Which card the home page's left pane shows: the first rule that applies wins. A pure function of the home
// page's state and the core's answers, so the rules are testable without a window.
#include <optional>
#include <string>

namespace desktop {

struct HomeCardInputs {
  bool customClient = false;
  bool incomingOnly = false;
  bool outgoingOnly = false;
  std::string updateUrl;
  bool updateCardClosed = false;
  std::string uriPrefix;
  std::string appName;
  std::string newVersion;
  bool installed = false;
  std::string lastServiceError;
  bool canScreenRecording = true;
  bool processTrusted = true;
  bool canInputMonitoring = true;
  bool serviceStopped = false;
  bool installedDaemon = true;
};

enum class HomeCardKind { update, serviceError, screenRecording, accessibility, inputMonitoring, installDaemon };

// The texts are keys the card translates; textSuffix follows the translated text as it is.
struct HomeCard {
  HomeCardKind kind;
  std::string title;
  std::string text;
  std::string textSuffix;
  std::string button;
  bool closeButton = false;
  std::optional<std::string> help;
  std::optional<std::string> link;
};

// A card, or the Quit button (incoming-only builds with no card due), or nothing.
struct HomeCardChoice {
  std::optional<HomeCard> card;
  bool quitButton = false;
};

HomeCardChoice chooseHomeCard(const HomeCardInputs& in);

// Whether the card frame draws a card: with "hide-help-cards" on only the service-install card is drawn.
bool homeCardDrawn(const HomeCard& card, bool hideHelpCards);

inline constexpr const char* kInstallDaemonTip = "install_daemon_tip";
inline constexpr const char* kDownloadPage = "https://norvane.example/download";
inline constexpr const char* kReleaseNotesPrefix = "https://norvane.example/releases/";

}  // namespace desktop
