// The single sign-on part of the login dialog: one entry per provider of the server, each with its button, its
// Cancel while it runs, and its messages; a running login is polled every second.
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <cctype>

#include "common/common.h"
#include "common/custom_alert_dialog.h"
#include "common/dialog_manager.h"
#include "common/formatting.h"
#include "models/global_ffi.h"
#include "common/launch_url.h"
#include "common/text_contrast.h"
#include "common/theme.h"
#include "common/widgets/login.h"
#include "common/widgets/login_state.h"
#include "engine/engine.h"
#include "engine/lifetime_guard.h"
#include "models/model.h"
#include "models/platform_model.h"
#include "models/user_model.h"
#include "utils/bounded_json.h"
#include "utils/masked_secrets.h"

namespace login {

namespace {

using tovs::Json;

constexpr auto kPollPeriod = std::chrono::seconds(1);
constexpr int kButtonWidth = 200;
constexpr int kButtonHeight = 36;

using models::core;

std::string lower(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Gives a square picture. An unreadable SVG leaves it transparent, so the icon keeps its size in
// the button.
QPixmap svgPixmap(QSvgRenderer& renderer, int width) {
  QPixmap picture(width, width);
  picture.fill(Qt::transparent);
  if (renderer.isValid()) {
    QPainter painter(&picture);
    renderer.render(&painter);
  }
  return picture;
}

// An SVG sent by the server wins over the bundled asset. Without one, the name "Azure" leads
// through the icon key "microsoft" to ":/assets/auth-microsoft.svg".
QPixmap providerIcon(const ConfigOP& config) {
  if (config.icon) {
    QSvgRenderer renderer(QByteArray::fromStdString(*config.icon));
    return svgPixmap(renderer, 20);
  }
  QSvgRenderer renderer(QString::fromStdString(":/" + providerIconAsset(_oidcProviderBranding(config.name).iconKey)));
  return svgPixmap(renderer, 20);
}

// A missing key and a value that is not a string both give an empty text, so callers need one
// check.
std::string textOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Parses the body, closes the login dialog, then hands the answer on. The follow-up gets no close
// callback, as the dialog is already closed, and is told not to store the token; an "email_check"
// answer can still open the verification dialog.
void onAuthBody(engine::Engine& window, const std::shared_ptr<LoginState>& state, const Json& body) {
  std::optional<tovs::LoginResponse> answer;
  try {
    answer = models::globalFFI(window).userModel->getLoginResponseFromAuthBody(body);
  } catch (const std::exception& error) {
    qDebug().noquote() << QString::fromStdString(std::string("Failed to parse oidc login body: ") + error.what());
  }
  if (state->close) state->close(true);
  if (answer) engine::spawn(handleLoginResponse(window, state, std::move(*answer), false, nullptr));
}

// Takes one polled answer and moves the entry on: opens the sign-on page, shows the messages, and
// ends the run on a login body or a failure. Empty text and anything but a JSON object are
// ignored, and the next poll tries again.
void handleResult(engine::Engine& window, const std::shared_ptr<LoginState>& state, ProviderEntry& entry,
                  const std::string& text) {
  if (text.empty()) return;
  const Json result = bounded_json::parseOrDiscarded(text);
  if (!result.is_object()) return;
  const std::string stateMessage = textOf(result, "state_msg");
  const std::string failureMessage = textOf(result, "failed_msg");
  // Polls repeat the same answer, so one that changes neither message ends here. A url or login
  // body is therefore acted on when it comes with a changed message.
  if (stateMessage == entry.stateMessage.get() && failureMessage == entry.failureMessage.get()) return;
  const std::string url = textOf(result, "url");
  auto launched = result.find("url_launched");
  // Counts as open only for a boolean true; a missing or differently typed value means the page
  // still has to be opened here.
  const bool alreadyOpen = launched != result.end() && launched->is_boolean() && launched->get<bool>();
  if (entry.authorisationUrl.empty() && !url.empty()) {
    if (!alreadyOpen && !common::launchWebLink(window, url)) {
      qDebug().noquote() << QString::fromStdString("Not opening the sign-on address " + utils::maskedLink(url) +
                                                   ": only http and https addresses open");
    }
    // Recorded even when the launch was refused. A filled address marks the page as dealt with, so
    // later polls of this run do not open it again; startProvider and cancelProvider clear it.
    entry.authorisationUrl = url;
  }
  if (result.contains("auth_body")) {
    // Polling stops before the body is handled, so no further timer tick asks for the same login.
    entry.stopPolling();
    state->runningOp.set("");
    onAuthBody(window, state, result["auth_body"]);
  }
  entry.stateMessage.set(stateMessage);
  entry.failureMessage.set(failureMessage);
  if (!failureMessage.empty()) {
    // The listener on runningOp ignores an empty name, so the failure set just above stays
    // visible.
    state->runningOp.set("");
    entry.stopPolling();
  }
}

// The shared pointers keep the state and the entry alive across the await, even if the dialog
// closes meanwhile; handleResult takes the entry by reference.
QCoro::Task<> pollOnce(engine::Engine* window, std::shared_ptr<LoginState> state, std::shared_ptr<ProviderEntry> entry) {
  auto alive = engine::guard(*window);
  const std::string text = co_await alive(core(*window).mainAccountAuthResult());
  handleResult(*window, state, *entry, text);
}

// Resets the entry, announces the provider as the running operation, which clears the other
// entries' failures, and starts the timer once the account call has returned.
QCoro::Task<> startProvider(engine::Engine* window, std::shared_ptr<LoginState> state, std::shared_ptr<ProviderEntry> entry,
                            QPointer<common::OverlayDialogManager> manager) {
  auto alive = engine::guard(*window);
  entry->stateMessage.set("");
  entry->failureMessage.set("");
  entry->authorisationUrl.clear();
  state->runningOp.set(entry->config.name);
  co_await alive(core(*window).mainAccountAuth(entry->config.name, true));
  // During the await the user may have cancelled, a different login may have started, or the
  // manager may be gone; no polling starts then.
  if (!manager || state->runningOp.get() != entry->config.name) co_return;
  // The button stays enabled for its own running provider, so a second click can arrive here with
  // a timer still set.
  entry->stopPolling();
  std::weak_ptr<LoginState> weakState = state;
  std::weak_ptr<ProviderEntry> weakEntry = entry;
  // The entry owns this timer, so a shared pointer to it in the callback would keep both alive for
  // good. With weak ones a tick after the state is gone does nothing.
  entry->poll = std::make_unique<engine::PeriodicTimer>(manager.data(), kPollPeriod, [window, weakState, weakEntry] {
    auto s = weakState.lock();
    auto e = weakEntry.lock();
    if (s && e) engine::spawn(pollOnce(window, s, e));
  });
}

// Clearing runningOp also tells a startProvider still waiting for its call not to begin polling.
// The cancel call itself is spawned, so the dialog is free again without waiting for it.
void cancelProvider(engine::Engine* window, const std::shared_ptr<LoginState>& state, ProviderEntry& entry) {
  state->runningOp.set("");
  entry.stopPolling();
  entry.stateMessage.set("");
  entry.failureMessage.set("");
  entry.authorisationUrl.clear();
  engine::spawn(core(*window).mainAccountAuthCancel());
}

void buttonOP(engine::ViewBuilder& ui, engine::Engine* window, const std::shared_ptr<LoginState>& state,
              const std::shared_ptr<ProviderEntry>& entry, common::OverlayDialogManager& manager) {
  const ConfigOP& config = entry->config;
  const std::string& running = state->runningOp.get();
  // With "github" running, its own button stays enabled and the others turn grey; with nothing
  // running all are enabled. A password login disables them all.
  const bool enabled = running.empty() || running == config.name;
  // The click can come later than this build, and a QPointer turns null if the manager is
  // destroyed by then.
  QPointer<common::OverlayDialogManager> dialogs(&manager);
  auto button = ui.add<QPushButton>("provider", [window, state, entry, dialogs](QPushButton* b) {
    b->setFixedSize(kButtonWidth, kButtonHeight);
    b->setIconSize(QSize(20, 20));
    QObject::connect(b, &QPushButton::clicked, b, [window, state, entry, dialogs] {
      engine::spawn(startProvider(window, state, entry, dialogs));
    });
  });
  button->setObjectName(QString::fromStdString("provider-" + config.name));
  button->setIcon(providerIcon(config));
  // The provider's label goes to translate in braces, as in "Continue with {GitHub}".
  const std::string key = "Continue with {" + _oidcProviderBranding(config.name).label + "}";
  const QString label = QString::fromStdString(common::translate(*window, key));
  // The text gets 200 - 40 = 160 pixels, leaving room for the icon and padding; a longer label is
  // cut with an ellipsis and can be read in full in the tooltip.
  button->setText(button->fontMetrics().elidedText(label, Qt::ElideRight, kButtonWidth - 40));
  button->setToolTip(label);
  button->setEnabled(enabled);
  const QColor color = enabled ? QColor::fromRgba(common::str2color(config.name, 127)) : QColor(158, 158, 158, 127);
  // The half-clear fill shows the dialog through it: the text is deepened or lightened to read on what that makes.
  const common::ThemeData& look = common::MyTheme::themeOf(common::MyTheme::shell(*window).mode.get());
  const QColor text = common::shadedToRead(look.text(), common::composited(color, look.dialogBackground));
  // The fill needs HexArgb to keep its alpha, which the plain name() used for the text colour
  // drops.
  button->setStyleSheet(QString("QPushButton { background: %1; color: %2; border: none; border-radius: 4px;"
                                " text-align: left; padding-left: 5px; }")
                            .arg(color.name(QColor::HexArgb), text.name()));
}

// Adds the button, then Cancel while this provider runs, then at most one message. A failure is
// shown whether or not the provider still runs and takes the place of the progress text, which
// needs a running login.
void widgetOP(engine::ViewBuilder& ui, engine::Engine* window, const std::shared_ptr<LoginState>& state,
              const std::shared_ptr<ProviderEntry>& entry, common::OverlayDialogManager& manager) {
  const std::string& running = state->runningOp.get();
  const bool mine = running == entry->config.name;
  buttonOP(ui, window, state, entry, manager);
  if (mine) {
    ui.add<QWidget>("cancelGap")->setFixedHeight(5);
    auto cancel = [window, state, entry] { cancelProvider(window, state, *entry); };
    common::dialogButton(ui, *window, "Cancel", cancel, {}, "cancel")->setObjectName("providerCancel");
  }
  const std::string failure = entry->failureMessage.get();
  const std::string progress = entry->stateMessage.get();
  if (failure.empty() && !mine) return;
  if (failure.empty()) {
    if (progress.empty()) return;
    auto label = ui.add<QLabel>("state");
    label->setObjectName("providerState");
    label->setWordWrap(true);
    label->setStyleSheet("font-size: 12px;");
    label->setText(QString::fromStdString(common::translate(*window, progress)));
    return;
  }
  ui.row("failure", [&] {
    ui.add<QLabel>("failureIcon")->setPixmap(QPixmap(":/assets/error.svg").scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto label = ui.add<QLabel>("failureText");
    label->setObjectName("providerFailure");
    label->setWordWrap(true);
    label->setStyleSheet("color: #E53935; font-size: 12px;");
    label->setText(QString::fromStdString(common::translate(*window, failure)));
  });
}

}  // namespace

// Matching ignores case, since the name is lowered first: "GITHUB" gives the label "GitHub" and
// the key "github". "azure" is the one name whose key differs from its lowered form.
ProviderBranding _oidcProviderBranding(const std::string& name) {
  const std::string key = lower(name);
  if (key == "azure") return {"Microsoft", "microsoft"};
  if (key == "github") return {"GitHub", key};
  if (key == "gitlab") return {"GitLab", key};
  return {common::toCapitalized(name), key};
}

std::string providerIconAsset(const std::string& iconKey) {
  static const std::array<const char*, 9> known = {"github", "gitlab", "google", "apple", "okta",
                                                   "facebook", "azure", "auth0", "microsoft"};
  // The comparison is case-sensitive, so keys must come in lower case, as _oidcProviderBranding
  // returns them.
  const bool found = std::find(known.begin(), known.end(), iconKey) != known.end();
  return "assets/auth-" + (found ? iconKey : std::string("default")) + ".svg";
}

// Runs on each build of the dialog and takes the entries from the state, so a running login
// carries on through rebuilds. An empty list adds no widgets, not even the "or".
void thirdAuthWidget(engine::ViewBuilder& ui, engine::Engine& window, const std::shared_ptr<LoginState>& state,
                     common::OverlayDialogManager& manager) {
  const std::vector<Json>& providers = state->providerOptions.get();
  if (providers.empty()) return;
  auto orLabel = ui.add<QLabel>("or");
  orLabel->setAlignment(Qt::AlignCenter);
  orLabel->setText(QString::fromStdString(common::translate(window, "or")));
  ui.row("providersRow", [&] {
    ui.stretch("beforeProviders");
    auto column = ui.column("providers", [&] {
      for (size_t i = 0; i < providers.size(); ++i) {
        // Entries are found by name, so two providers with the same name would share one entry.
        const std::shared_ptr<ProviderEntry> entry = state->entry(ConfigOP::fromJson(providers[i]));
        entry->stateMessage.get();  // the entry's messages rebuild the dialog
        ui.column(engine::Key(entry->config.name), [&] { widgetOP(ui, &window, state, entry, manager); });
        // Dividers stand between entries, so three providers get two.
        if (i + 1 < providers.size()) {
          auto divider = ui.add<QFrame>(engine::Key("divider-" + entry->config.name));
          divider->setFrameShape(QFrame::NoFrame);
          divider->setFixedHeight(1);
          divider->setStyleSheet("background: rgba(128, 128, 128, 0.3);");
        }
      }
    });
    column->setFixedWidth(kButtonWidth);
    ui.stretch("afterProviders");
  });
}

}  // namespace login
