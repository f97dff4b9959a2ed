/*
 * Reads saved settings back from disk and builds the page that the settings tests work on. Reading
 * and wiping both use the Library folder under the home path, so whatever QDir::homePath() returns
 * decides which files are read and removed.
 */
#include "settings_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include "qt_test_support.h"

namespace settings_test {

std::optional<std::string> storedValue(const std::string& suffix, const std::string& key) {
  control::waitForRecordWrites();
  QDirIterator it(QDir::homePath() + "/Library", QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!path.endsWith(QString::fromStdString(suffix))) continue;
    if (suffix == "2.toml" && path.endsWith("_local.toml")) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    // The key is escaped and may stand in quotes, but the value must be quoted: enable-x = "N"
    // gives N, while enable-x = true counts as absent.
    QRegularExpression line("^\"?" + QRegularExpression::escape(QString::fromStdString(key)) + "\"?\\s*=\\s*\"([^\"]*)\"",
                            QRegularExpression::MultilineOption);
    auto match = line.match(text);
    // The first file with a match wins, and an empty value comes back as an empty string, not as
    // nullopt.
    if (match.hasMatch()) return match.captured(1).toStdString();
  }
  return std::nullopt;
}

void clearStore() {
  control::reset();
  QDir(QDir::homePath() + "/Library").removeRecursively();
}

std::unique_ptr<SettingsWindow> openSettings(desktop::SettingsTabKey tab) {
  auto w = std::make_unique<SettingsWindow>();
  w->window = toolkit_test::makeWindow(common::ThemeMode::light, QSize(900, 700));
  w->host = std::make_unique<QWidget>();
  w->host->resize(880, 660);
  // The host is the page's Qt parent and deletes it, so the raw pointer is good only while host
  // lives.
  w->page = new desktop::DesktopSettingPage(w->engine(), tab, w->host.get());
  w->page->resize(880, 660);
  w->host->show();
  toolkit_test::settle();
  return w;
}

bool waitFor(const std::function<bool()>& condition) { return test_support::pumpUntil(condition); }

}  // namespace settings_test
