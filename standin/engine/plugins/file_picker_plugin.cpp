/*
 * Turns each method call into one modal Qt file dialog over the registrar's view and answers with
 * the chosen path or paths. The static QFileDialog functions return only once the dialog is
 * closed, so the answer is sent within the same call to handle, while a nested event loop keeps
 * the rest of the program running.
 */
#include "engine/plugins/file_picker_plugin.h"

#include <QFileDialog>

#include "engine/plugins/plugin_channels.h"

namespace engine {
namespace {
// A missing or non-string argument gives a null QString, which Qt takes as no title or no start
// directory.
QString text(const EncodableValue& args, const char* key) {
  auto v = args.find(key);
  return v && v->asString() ? QString::fromStdString(*v->asString()) : QString();
}

// QFileDialog returns an empty path on cancel, which becomes the null answer.
EncodableValue pathOrNull(const QString& path) {
  return path.isEmpty() ? EncodableValue() : EncodableValue(path.toStdString());
}
// "(*.png *.jpg)" of the "allowedExtensions" list; empty without one.
QString extensionFilter(const EncodableValue& args) {
  auto list = args.find("allowedExtensions");
  if (!list || !list->asList()) return {};
  QStringList patterns;
  for (const auto& ext : *list->asList()) {
    // Entries come without a dot, as "png"; those that aren't strings are skipped.
    if (ext.asString()) patterns << "*." + QString::fromStdString(*ext.asString());
  }
  return patterns.isEmpty() ? QString() : "(" + patterns.join(' ') + ")";
}
}  // namespace

FilePickerPlugin::FilePickerPlugin(PluginRegistrar& registrar) : ChannelPlugin(registrar, channels::kFilePicker) {}

void FilePickerPlugin::handle(const MethodCall& call, const MethodResult& result) {
  QWidget* parent = registrar().view();
  QString title = text(call.arguments, "title");
  QString dir = text(call.arguments, "initialDirectory");
  if (call.method == "openFile") {
    result.success(pathOrNull(QFileDialog::getOpenFileName(parent, title, dir)));
  } else if (call.method == "openFiles") {
    EncodableList paths;
    for (const auto& p : QFileDialog::getOpenFileNames(parent, title, dir)) paths.emplace_back(p.toStdString());
    result.success(paths.empty() ? EncodableValue() : EncodableValue(paths));
  } else if (call.method == "getDirectoryPath") {
    result.success(pathOrNull(QFileDialog::getExistingDirectory(parent, title, dir)));
  } else if (call.method == "getSavePath") {
    // Directory and name are joined so that the dialog opens there with the name filled in: "/tmp"
    // and "a.txt" give "/tmp/a.txt".
    result.success(pathOrNull(QFileDialog::getSaveFileName(parent, title, dir + "/" + text(call.arguments, "suggestedName"),
                                                           extensionFilter(call.arguments))));
  } else {
    result.notImplemented();
  }
}

}  // namespace engine
