// Tests that need a process of their own (another display, another program directory) run this
// test program again as a child, with one test chosen, within a time-out of their own.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>

namespace dravix_test {

// Set in the child's environment: the test runs its own part there.
inline constexpr const char* CHILD = "DRAVIX_TEST_CHILD";
inline constexpr int CHILD_MS = 20000;  // the child is killed after this and the test fails

inline bool in_child() {
    return qEnvironmentVariableIsSet(CHILD);
}

// Runs `program` (this test program or a copy of it) with the one test `test` and the
// environment `env` (CHILD added), and expects it to pass within CHILD_MS.
inline void expect_child_passes(const QString& program, const QString& test,
                                QProcessEnvironment env) {
    QProcess child;
    env.insert(CHILD, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(program, {"--gtest_filter=" + test});
    ASSERT_TRUE(child.waitForStarted(5000)) << child.errorString().toStdString();
    const bool ended = child.waitForFinished(CHILD_MS);
    if (!ended) child.kill();
    child.waitForFinished(2000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(ended) << "the child still ran after " << CHILD_MS << " ms\n"
                       << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace dravix_test
