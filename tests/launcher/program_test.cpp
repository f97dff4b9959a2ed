#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace {

// The built program, started from the command line as a person would, then asked to end.
TEST(Program, StartsAndEndsCleanlyInEveryMainForm) {
  for (const QStringList& args : {QStringList{}, QStringList{"--cm"}, QStringList{"--install"}}) {
    SCOPED_TRACE(args.join(" ").toStdString());
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(NORVANE_PROGRAM, args);
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    for (int i = 0; i < 100 && !output.contains("_globalFFI init end"); ++i) {
      program.waitForReadyRead(100);
      output += program.readAll();
    }
    EXPECT_TRUE(output.contains("launch args: " + args.join(", ").toUtf8())) << output.toStdString();
    EXPECT_TRUE(output.contains("_globalFFI init end")) << output.toStdString();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
  }
}

}  // namespace
