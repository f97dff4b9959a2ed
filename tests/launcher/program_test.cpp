#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ProgramRun {
  QByteArray output;
  bool ended = false;
  QProcess::ExitStatus exitStatus = QProcess::CrashExit;
  int exitCode = -1;
};

// Starts the program as a person would, waits (bounded) until the text shows in its output, then
// asks it to end with SIGTERM.
ProgramRun runUntilThenTerminate(const QString& program, const QStringList& args, const QByteArray& text) {
  QTemporaryDir home;
  ProgramRun run;
  if (!home.isValid()) return run;
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", home.path());
  env.insert("QT_QPA_PLATFORM", "offscreen");
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  if (!process.waitForStarted(10000)) return run;
  for (int i = 0; i < 100 && !run.output.contains(text); ++i) {
    process.waitForReadyRead(100);
    run.output += process.readAll();
  }
  process.terminate();
  run.ended = process.waitForFinished(10000);
  if (!run.ended) {
    process.kill();
    process.waitForFinished(5000);
  }
  run.output += process.readAll();
  run.exitStatus = process.exitStatus();
  run.exitCode = process.exitCode();
  return run;
}

void expectCleanEnd(const ProgramRun& run) {
  EXPECT_TRUE(run.ended) << run.output.toStdString();
  EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
  EXPECT_EQ(run.exitCode, 0);
}

TEST(Program, StartsAndEndsCleanlyInEveryMainForm) {
  for (const QStringList& args : {QStringList{}, QStringList{"--cm"}, QStringList{"--install"}}) {
    SCOPED_TRACE(args.join(" ").toStdString());
    ProgramRun run = runUntilThenTerminate(NORVANE_PROGRAM, args, "_globalFFI init end");
    EXPECT_TRUE(run.output.contains("launch args: " + args.join(", ").toUtf8())) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains("_globalFFI init end")) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains("is not loaded")) << run.output.toStdString();
    expectCleanEnd(run);
  }
}

// The program copied where no core library lies beside it: it says so, opens its window, whose
// start-up tells in one plain line where the core was looked for (its own folder among them), with no
// call stack, and still ends cleanly.
TEST(Program, StartsWithoutTheCoreLibraryInEveryMainForm) {
  QTemporaryDir place;
  ASSERT_TRUE(place.isValid());
  ASSERT_TRUE(QDir(place.path()).mkpath("launcher"));
  const QString program = place.filePath("launcher/Norvane");
  ASSERT_TRUE(QFile::copy(NORVANE_PROGRAM, program));
  const QByteArray missing = "initialize failed: The core library libkestrio.so could not be loaded. It was looked for in: ";
  for (const QStringList& args : {QStringList{}, QStringList{"--cm"}, QStringList{"--install"}}) {
    SCOPED_TRACE(args.join(" ").toStdString());
    ProgramRun run = runUntilThenTerminate(program, args, missing);
    const std::string output = run.output.toStdString();
    EXPECT_TRUE(run.output.contains("The core library libkestrio.so is not loaded")) << output;
    EXPECT_TRUE(run.output.contains("launch args: " + args.join(", ").toUtf8())) << output;
    const qsizetype at = run.output.indexOf(missing);
    ASSERT_GE(at, 0) << output;
    const QByteArray line = run.output.mid(at, run.output.indexOf('\n', at) - at);
    EXPECT_TRUE(line.contains(place.filePath("launcher").toUtf8())) << output;
    EXPECT_EQ(run.output.count(missing), 1) << output;
    EXPECT_FALSE(run.output.contains("libApp.so(")) << "a call stack: " << output;
    EXPECT_FALSE(run.output.contains("window start-up failed")) << output;
    expectCleanEnd(run);
  }
}

}  // namespace
